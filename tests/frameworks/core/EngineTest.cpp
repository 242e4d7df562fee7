/*
 * Drives the static fw::Engine interface through a headless application on a virtual clock, so
 * frame times are exact. Engine::init ties the engine to the stage, and running frames then steps
 * the global dispatcher. That dispatcher outlives a single test, so tests take out callbacks that
 * refer to their locals and put changed settings back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "frameworks/core/DebugPanel.h"
#include "frameworks/core/Engine.h"
#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Sprite.h"
#include "testing/DispatcherFixture.h"

namespace {

// A headless application whose stage drives the engine.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock turns virtual before the application exists, so its frames are timed on it
        // from the start.
        rt::Clock::useVirtual(1000);
        rt::Settings settings;
        settings.headless = true;
        app = std::make_unique<rt::Application>(settings);
        fw::Engine::init(app->stagePtr());
        // The global dispatcher may have been made before the clock turned virtual.
        fw::Engine::setPause(true);
        fw::Engine::setPause(false);
    }
    void TearDown() override {
        // Turning debug off drops the panel and takes it from the stage; turning it on again
        // restores the state the next test expects. The engine lets go of the stage before the
        // application is destroyed, and the real clock comes back last.
        fw::Engine::setDebug(false);
        fw::Engine::setDebug(true);
        fw::Engine::instance().destroy();
        app.reset();
        rt::Clock::useReal();
    }
    std::unique_ptr<rt::Application> app;
};

}  // namespace

TEST_F(EngineTest, StageFramesStepTheGlobalDispatcherUntilDestroyed) {
    EXPECT_DOUBLE_EQ(fw::Engine::targetFrameRate(), 30);
    EXPECT_EQ(fw::Engine::stage(), &app->stage());
    EXPECT_EQ(fw::Engine::screenWidth(), 1024);
    EXPECT_EQ(fw::Engine::screenHeight(), 768);

    std::vector<std::int32_t> deltas;
    fw::FrameCallback cb = [&](double) { deltas.push_back(fw::Engine::dispatcher().deltaTimeMS()); };
    fw::Engine::addEnterFrameCallback(cb);
    int nextFrames = 0;
    fw::Engine::addNextFrameCallback([&](const rt::Value& v) {
        EXPECT_TRUE(v.isUndefined());
        ++nextFrames;
    });
    app->runFrames(4);
    // Frames of 33, 33 and 34 ms make up 30 per second.
    EXPECT_EQ(deltas, (std::vector<std::int32_t>{0, 33, 33, 34}));
    EXPECT_EQ(nextFrames, 1);

    fw::Engine::instance().destroy();
    // After destroy the stage no longer steps the dispatcher, but the callback is still
    // registered, as the step by hand shows.
    app->runFrames(2);
    EXPECT_EQ(deltas.size(), 4u);
    fw::Engine::step();  // still steps by hand
    EXPECT_EQ(deltas.size(), 5u);
    // The callback writes to the local deltas, so it must not stay in the global dispatcher.
    fw::Engine::removeEnterFrameCallback(cb);
}

TEST_F(EngineTest, PauseAndTimeScaleAreTheGlobalDispatchers) {
    int fired = 0;
    fw::ArgsCallback timer = [&](const rt::Value&) { ++fired; };
    fw::Engine::addTimerCallback(0.1, 0, timer);
    fw::Engine::setPause(true);
    // About a second passes, ten times the interval. The count of 2 further down shows that paused
    // time is not made up after the resume.
    app->runFrames(30);
    EXPECT_EQ(fired, 0);
    fw::Engine::setPause(false);
    // Doubles the time the dispatcher sees, so 100 ms of frames is worth two runs of the 0.1
    // second timer.
    fw::Engine::setTimeScale(2);
    app->runFrames(4);  // steps 100 ms apart after the resume: 200 ms on the clock
    EXPECT_EQ(fired, 2);
    fw::Engine::setTimeScale(1);
    fw::Engine::removeTimerCallback(timer);
}

TEST_F(EngineTest, WritingTheTargetFrameRateSetsTheStages) {
    fw::Engine::setTargetFrameRate(60);
    EXPECT_DOUBLE_EQ(fw::Engine::targetFrameRate(), 60);
    EXPECT_DOUBLE_EQ(app->stage().frameRate(), 60);
    // The frame test expects 30 at its start, so the rate is not left at 60.
    fw::Engine::setTargetFrameRate(30);
}

TEST_F(EngineTest, TweensOnDisplayObjectsRunWithTheFrames) {
    auto sprite = std::make_shared<rt::Sprite>();
    fw::Engine::to(sprite, 0, 0.1, rt::Value::record({{"x", 50}}), &fw::Easing::linear);
    // Five frames cover the tween's 100 ms, so x lands exactly on its end value.
    app->runFrames(5);
    EXPECT_DOUBLE_EQ(sprite->x(), 50);

    fw::Engine::addTween(sprite, 0, 10, rt::Value::record({{"alpha", 0}}));
    app->runFrames(2);
    // Removing with a record also writes its values: alpha becomes 0.5, neither the tween's end
    // value nor the point it had reached.
    fw::Engine::removeTween(sprite, rt::Value::record({{"alpha", 0.5}}));
    EXPECT_DOUBLE_EQ(sprite->alpha(), 0.5);
    EXPECT_EQ(fw::Engine::dispatcher().tweenCount(), 0u);
}

TEST_F(EngineTest, DebugOutputGoesToAPanelOnTheStage) {
    tp::testing::TraceLines trace;
    fw::Engine::trace("Platform::endOfGame");
    const auto& panel = fw::Engine::debugPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent(), &app->stage());
    EXPECT_TRUE(panel->visible());
    EXPECT_DOUBLE_EQ(panel->width(), 1024);
    EXPECT_NE(panel->text().find("Platform::endOfGame"), std::string::npos);
    EXPECT_EQ(std::count(trace.lines.begin(), trace.lines.end(), "Platform::endOfGame"), 1);

    panel->setVisible(false);
    fw::Engine::trace("again");
    EXPECT_TRUE(panel->visible());
    EXPECT_EQ(fw::Engine::debugPanel(), panel);  // one panel

    // panel is only a reference, so a copy keeps the object alive to check that it left the stage.
    std::shared_ptr<fw::DebugPanel> kept = panel;
    fw::Engine::setDebug(false);
    EXPECT_EQ(fw::Engine::debugPanel(), nullptr);
    EXPECT_EQ(kept->parent(), nullptr);
    // With debug off the line is not passed on, and no new panel is made.
    fw::Engine::trace("silent");
    EXPECT_EQ(std::count(trace.lines.begin(), trace.lines.end(), "silent"), 0);
    EXPECT_EQ(fw::Engine::debugPanel(), nullptr);
}
