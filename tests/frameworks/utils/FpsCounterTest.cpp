/*
 * Drives a three-line performance display with a clock that moves only when a test advances it, so
 * the averages can be worked out exactly. Frames and physics steps are counted separately, by
 * update() and updatePhys(), and each kind refreshes its line after 30 calls. Until then the frame
 * line keeps its placeholder text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frameworks/utils/FpsCounter.h"
#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"

// The clock is shared by the whole process, so TearDown puts the real one back for the tests that
// follow.
class FpsCounterTest : public ::testing::Test {
protected:
    void SetUp() override { rt::Clock::useVirtual(1000); }
    void TearDown() override { rt::Clock::useReal(); }
};

TEST_F(FpsCounterTest, StartsWithThreeLines) {
    auto counter = fw::FpsCounter::create();
    ASSERT_EQ(counter->numChildren(), 3);
    const double tops[] = {0, 15, 30};
    for (int i = 0; i < 3; ++i) {
        auto line = std::dynamic_pointer_cast<rt::TextField>(counter->getChildAt(i));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), "...");
        EXPECT_EQ(line->y(), tops[i]);
        EXPECT_EQ(*line->getTextFormat().color, fw::FpsCounter::COLOR);
        EXPECT_FALSE(line->selectable());
    }
    EXPECT_EQ(counter->physicsLine()->boxWidth(), 150);
}

TEST_F(FpsCounterTest, AveragesFramesOverThirtyUpdatesAndShowsMemory) {
    auto counter = fw::FpsCounter::create();
    for (int i = 0; i < 29; ++i) {
        rt::Clock::advance(20);
        counter->update();
    }
    EXPECT_EQ(counter->frameLine()->text(), "...");
    // The thirtieth update completes the batch: 30 frames in 600 ms make 50 per second.
    rt::Clock::advance(20);
    counter->update();
    EXPECT_EQ(counter->frameLine()->text(), "50 fps average");
    // The next 30 start from 0 again.
    for (int i = 0; i < 30; ++i) {
        // Uneven frames of 0 and 40 ms also add up to 600 ms, so the result is again 50. Averaging
        // the rates of single frames would divide by zero here.
        rt::Clock::advance(i % 2 ? 40 : 0);
        counter->update();
    }
    EXPECT_EQ(counter->frameLine()->text(), "50 fps average");

    const double mb = static_cast<double>(rt::Application::memoryInUse()) / (1024.0 * 1024.0);
    EXPECT_GT(counter->memory(), 0);
    // Memory use can change between the counter's reading and this one, hence the margin of 8 MB.
    EXPECT_NEAR(counter->memory(), mb, 8);
    EXPECT_EQ(counter->memoryLine()->text(), std::to_string(std::llround(counter->memory())) + " MB used");
}

TEST_F(FpsCounterTest, PhysicsStepAverage) {
    auto counter = fw::FpsCounter::create();
    for (int i = 0; i < 30; ++i) {
        const auto start = rt::Clock::millisSinceStart();
        // Fifteen steps of 4 ms and fifteen of 6 ms take 150 ms, which is 5 ms a step and 1000 / 5
        // = 200 steps per second.
        rt::Clock::advance(i < 15 ? 4 : 6);
        counter->updatePhys(start);
    }
    EXPECT_EQ(counter->physicsLine()->text(), "Physics step: 5 ms (200 fps)");
    // Steps quicker than the clock can tell show no endless rate.
    for (int i = 0; i < 30; ++i) counter->updatePhys(rt::Clock::millisSinceStart());
    EXPECT_EQ(counter->physicsLine()->text(), "Physics step: 0 ms (1000 fps)");
}
