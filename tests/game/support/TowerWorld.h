#pragma once

#include <filesystem>
#include <string>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/core/Engine.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"

namespace testsupport {

// The game's own clips, a virtual clock, and the global dispatcher brought to it.
inline void useGameAssets() {
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    rt::Clock::useVirtual(0);
    fw::Engine::step();
}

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

}  // namespace testsupport
