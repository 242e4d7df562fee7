#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frameworks/core/Engine.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Random.h"

namespace tp::testing {

// The game's own assets and the engine's frame loop on a virtual clock, stepped by hand.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Clock::useVirtual(1000);
        // Sparks and particles draw on the shared generator: the same picture on every run.
        rt::Random::global().seed(7);
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
        // The global dispatcher may have been made before the clock turned virtual.
        fw::Engine::setPause(true);
        fw::Engine::setPause(false);
    }
    void TearDown() override {
        rt::Assets::setDirectory("");
        rt::Clock::useReal();
    }
    // Moves the clock on and runs one frame of the engine.
    static void frame(std::int64_t ms) {
        rt::Clock::advance(ms);
        fw::Engine::step();
    }
};

}  // namespace tp::testing
