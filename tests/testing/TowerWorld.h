#pragma once

#include <filesystem>
#include <string>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/core/Engine.h"
#include "runtime/core/Clock.h"

namespace tp::testing {

// `frames` frames of `ms` each on the given dispatcher and on the global one, as the
// frame loop steps them.
inline void runFrames(fw::Dispatcher& game, int frames, int ms = 33) {
    for (int i = 0; i < frames; ++i) {
        rt::Clock::advance(ms);
        fw::Engine::step();
        if (&game != &fw::Engine::dispatcher()) game.step();
    }
}

inline std::string snapshotPath(const std::string& name) {
    auto dir = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

}  // namespace tp::testing
