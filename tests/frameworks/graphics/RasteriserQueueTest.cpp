/*
 * Checks the rasteriser's queue, which spreads ripping over many frames so that no single step
 * takes much longer than its time budget. Artwork is queued first, start() hooks the run to the
 * global dispatcher, and each frame() then rips images until the budget is spent and reports the
 * total and the number done. Artwork with a set cost in milliseconds makes the number of images
 * per step predictable. Queue, cache, scale and pause state sit behind static calls, so tests that
 * loop over cases reset their own counters.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frameworks/core/Engine.h"
#include "frameworks/graphics/Rasteriser.h"
#include "testing/Artwork.h"
#include "testing/DispatcherFixture.h"
#include "testing/RasteriserFixture.h"

using fw::Rasteriser;

namespace {

using Counts = std::vector<std::pair<int, int>>;

// Records the queue's callbacks; frame() lets a frame's wall time pass and steps the
// global dispatcher.
class RasteriserQueue : public tp::testing::RasteriserTest {
protected:
    void start() {
        // The pairs are (total, done) as reported after each step, so {10, 4} means four of ten
        // images are made.
        Rasteriser::queueStart([this](std::int32_t total, std::int32_t done) { progress.emplace_back(total, done); },
                               [this] { ++completed; });
    }
    void frame() {
        // The clock has to move before the step, so that the dispatcher sees a new frame time.
        rt::Clock::advance(33);
        fw::Engine::step();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    Counts progress;
    int completed = 0;
};

}  // namespace

TEST_F(RasteriserQueue, AnEmptyQueueCallsNothing) {
    // Starting with nothing queued does not begin a run, so not even the completion callback is
    // called.
    start();
    EXPECT_FALSE(Rasteriser::queueProcessing());
    frames(3);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(completed, 0);
}

TEST_F(RasteriserQueue, EachStepSpendsItsFramePeriodThenReports) {
    // 10 ms per image against 33.3 ms at 30 frames per second: four images a step.
    Rasteriser::addFramesToQueue(tp::testing::slowClip(10, 10), "walk");
    EXPECT_EQ(Rasteriser::framesTotal(), 10);
    start();
    EXPECT_TRUE(Rasteriser::queueProcessing());
    EXPECT_NEAR(Rasteriser::stepPeriod(), 1000.0 / 30, 1e-9);
    EXPECT_EQ(Rasteriser::getTextureCount(), 0);  // nothing before the first frame

    // The time spent is compared with the period before each image: at 30 ms the fourth may still
    // begin, and at 40 ms the step stops. Ten images therefore take three steps of 4, 4 and 2.
    frame();
    EXPECT_EQ(progress, (Counts{{10, 4}}));
    frames(3);
    EXPECT_EQ(progress, (Counts{{10, 4}, {10, 8}, {10, 10}}));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(Rasteriser::queueProcessing());
    EXPECT_EQ(Rasteriser::queueLength(), 0u);
    EXPECT_EQ(Rasteriser::framesTotal(), 0);
    for (int f = 1; f <= 10; ++f) {
        auto t = Rasteriser::getTexture("walk", f);
        ASSERT_NE(t, nullptr) << f;
        EXPECT_EQ(t->width(), 10 * f);
    }
    // A finished run must take its callback off the dispatcher, or each later frame would go on
    // calling it.
    EXPECT_EQ(fw::Engine::dispatcher().enterFrameCount(), 0u);
}

TEST_F(RasteriserQueue, TheBudgetFollowsTheFrameRateWithinItsLimitsAndOneImageAlwaysGoes) {
    struct Case {
        double fps;
        double periodMs;
        std::int64_t costMs;
        Counts expected;
    };
    // An image may begin while the time spent is below the period. With the floor of 10 ms and 3
    // ms each, images begin at 0, 3, 6 and 9, which makes four; at 1000 ms and 300 each, they
    // begin at 0, 300, 600 and 900. At 50 ms one image uses up the whole step, yet one must still
    // go or the queue would never end.
    const Case cases[] = {
        {30, 1000.0 / 30, 10, {{5, 4}, {5, 5}}},
        {240, 10, 3, {{5, 4}, {5, 5}}},  // 4.2 ms is below the floor of 10 ms
        {1, 1000, 300, {{5, 4}, {5, 5}}},
        {30, 1000.0 / 30, 50, {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}},  // slower than a frame
        {30, 1000.0 / 30, 0, {{5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        progress.clear();
        completed = 0;
        stage->setFrameRate(c.fps);
        for (int i = 0; i < 5; ++i)
            Rasteriser::addToQueue(std::make_shared<tp::testing::SlowShape>(4, 4, c.costMs), "s");
        start();
        EXPECT_DOUBLE_EQ(Rasteriser::stepPeriod(), c.periodMs);
        // The slowest case needs five steps; the sixth shows that nothing more is reported after
        // the end.
        frames(6);
        EXPECT_EQ(progress, c.expected);
        EXPECT_EQ(completed, 1);
    }
}

TEST_F(RasteriserQueue, PausingStopsProgressUntilContinued) {
    Rasteriser::queuePause(true);  // idle: ignored
    EXPECT_FALSE(Rasteriser::queuePaused());
    Rasteriser::addFramesToQueue(tp::testing::slowClip(10, 10), "paused");
    start();
    frame();
    Rasteriser::queuePause(true);
    // Frames that pass during a pause do not add up to a larger budget: the first step after it
    // makes four images again, not more.
    frames(5);
    EXPECT_EQ(progress, (Counts{{10, 4}}));
    EXPECT_EQ(Rasteriser::getTextureCount(), 4);
    Rasteriser::queuePause(false);
    frames(2);
    EXPECT_EQ(progress, (Counts{{10, 4}, {10, 8}, {10, 10}}));
    EXPECT_EQ(completed, 1);
}

TEST_F(RasteriserQueue, CancelStopsAtOnceAndKeepsThePauseState) {
    Rasteriser::addFramesToQueue(tp::testing::slowClip(10, 10), "cancelled");
    start();
    frame();
    Rasteriser::queuePause(true);
    // Cancelling drops the six images still waiting and does not count as completion, so the
    // completion callback stays silent. The pause flag is left as it was.
    Rasteriser::queueCancel();
    EXPECT_FALSE(Rasteriser::queueProcessing());
    EXPECT_TRUE(Rasteriser::queuePaused());
    EXPECT_EQ(Rasteriser::queueLength(), 0u);
    EXPECT_EQ(Rasteriser::framesTotal(), 0);
    frames(3);
    EXPECT_EQ(progress, (Counts{{10, 4}}));
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(Rasteriser::getTextureCount(), 4);  // what was made stays
}

TEST_F(RasteriserQueue, ItemsAddedWhileRunningJoinTheRun) {
    Rasteriser::addFramesToQueue(tp::testing::slowClip(6, 10), "first");
    start();
    frame();
    // Joins the end of the running queue and raises its total: 6 + 1 + 2 = 9. The second step
    // makes the last two frames of the first clip, this shape and frame 2 of the range, which
    // leaves one image for the third.
    Rasteriser::addToQueue(std::make_shared<tp::testing::SlowShape>(3, 3, 10), "later");
    Rasteriser::addFramesToQueue(tp::testing::slowClip(5, 10), "range", 2, 3);
    Rasteriser::addFramesToQueue(tp::testing::slowClip(5, 10), "empty", 4, 2);  // queues nothing
    frames(4);
    EXPECT_EQ(progress, (Counts{{6, 4}, {9, 8}, {9, 9}}));
    EXPECT_EQ(completed, 1);
    EXPECT_NE(Rasteriser::getTexture("later"), nullptr);
    EXPECT_NE(Rasteriser::getTexture("range", 2), nullptr);
    EXPECT_NE(Rasteriser::getTexture("range", 3), nullptr);
    EXPECT_EQ(Rasteriser::getTexture("range", 4), nullptr);
}

TEST_F(RasteriserQueue, ItemsRipAtTheScaleTheyWereQueuedWith) {
    Rasteriser::setScale(2);
    Rasteriser::addToQueue(tp::testing::box(0, 0, 10, 10), "big", true, Rasteriser::ALL_FILTERS, true,
                           rt::Rectangle{0, 0, 5, 20});
    // Changed before anything has been ripped. Both items go in the same later run, so the first
    // can come out at double size just because its scale was stored with it.
    Rasteriser::setScale(1);
    Rasteriser::addToQueue(tp::testing::box(0, 0, 10, 10), "small");
    start();
    frame();
    auto big = Rasteriser::getTexture("big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->width(), 20);
    EXPECT_TRUE(big->retain);
    EXPECT_EQ(big->getPixel32(2, 2) >> 24, 0xFFu);
    // The clip rectangle is in the artwork's own units: a width of 5 at scale 2 covers pixel
    // columns 0 to 9, so column 10 is the first one outside. The texture still keeps its full
    // width of 20.
    EXPECT_EQ(big->getPixel32(10, 2), 0u);  // outside the item's clip rectangle
    EXPECT_EQ(Rasteriser::getTexture("small")->width(), 10);
    EXPECT_EQ(Rasteriser::scale(), 1);
}

TEST_F(RasteriserQueue, AssetsQueueAsFramesOrSingleImagesAndACompletedQueueCanStartAgain) {
    struct Walker : rt::MovieClip {
        Walker() {
            for (int f = 0; f < 3; ++f) addFrame({tp::testing::box(0, 0, 4, 4)});
        }
    };
    Rasteriser::queue(fw::AssetClass::of<Walker>(), true);
    Rasteriser::queue(fw::AssetClass::of<rt::Sprite>());  // empty artwork still gives a texture
    // Three frames of the clip and one single image.
    EXPECT_EQ(Rasteriser::framesTotal(), 4);
    tp::testing::TraceLines quiet;
    // No progress callback is given here, so `progress` records the second run alone.
    Rasteriser::queueStart({}, [this] {
        if (++completed > 1) return;
        Rasteriser::addToQueue(tp::testing::box(0, 0, 2, 2), "second run");
        // Starts a new run from inside the completion callback, so the first must already be over
        // by then. Its total begins afresh, which is why the one report reads {1, 1} and not {5,
        // 5}.
        start();
    });
    frames(3);
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(progress, (Counts{{1, 1}}));
    EXPECT_TRUE(Rasteriser::getTexture("Walker", 3)->retain);
    EXPECT_NE(Rasteriser::getTexture("Sprite"), nullptr);
    EXPECT_NE(Rasteriser::getTexture("second run"), nullptr);
}

TEST_F(RasteriserQueue, ARunLosingItsContainerStopsWithATraceLine) {
    tp::testing::TraceLines trace;
    Rasteriser::addToQueue(tp::testing::box(0, 0, 2, 2), "orphan");
    start();
    // Takes away the container that the run draws with while an item is still waiting. The next
    // step has to notice this, end the run with one trace line and leave the completion callback
    // uncalled.
    Rasteriser::finishedRipping();
    frame();
    EXPECT_FALSE(Rasteriser::queueProcessing());
    EXPECT_EQ(completed, 0);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_NE(trace.lines[0].find("Rasteriser::queueStep"), std::string::npos);
}
