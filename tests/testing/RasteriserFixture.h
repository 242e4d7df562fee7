#pragma once

#include <gtest/gtest.h>

#include "frameworks/core/Engine.h"
#include "frameworks/graphics/Rasteriser.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"

namespace tp::testing {

// A rasteriser on a fresh stage, on the virtual clock, at scale 1, with an idle queue.
class RasteriserTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Clock::useVirtual(1000);
        // The global dispatcher may have been stepped on another clock before.
        fw::Engine::setPause(true);
        fw::Engine::setPause(false);
        stage = rt::Stage::create();
        fw::Rasteriser::setScale(1);
        fw::Rasteriser::init(stage);
    }
    void TearDown() override {
        // The pause state outlives a cancel; only a running queue can be unpaused.
        if (fw::Rasteriser::queuePaused()) {
            fw::Rasteriser::queueCancel();
            fw::Rasteriser::addToQueue(rt::Sprite::create(), "unpause");
            fw::Rasteriser::queueStart({}, {});
            fw::Rasteriser::queuePause(false);
        }
        fw::Rasteriser::queueCancel();
        fw::Rasteriser::destroy();
        fw::Rasteriser::setScale(1);
        rt::Clock::useReal();
    }

    rt::StagePtr stage;
};

}  // namespace tp::testing
