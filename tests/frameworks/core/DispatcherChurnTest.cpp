#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/display/Sprite.h"
#include "testing/AllocationCounter.h"
#include "testing/DispatcherFixture.h"

using DispatcherChurn = tp::testing::DispatcherFixture;

// A dispatcher's list blocks are aligned to cache lines, so they come through the aligned
// operator new: the counter must see those too, or a step that grew a list would pass.
TEST(AllocationCounting, SeesOverAlignedAllocations) {
    if (!tp::testing::AllocationCounter::available()) GTEST_SKIP() << "no allocation counting in this build";
    struct alignas(64) Line {
        unsigned char bytes[64];
    };
    std::size_t allocations;
    std::unique_ptr<Line> one;
    std::unique_ptr<Line[]> some;
    {
        tp::testing::AllocationCounter count;
        one = std::make_unique<Line>();
        some = std::make_unique<Line[]>(3);
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 2u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one.get()) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(some.get()) % 64, 0u);
}

// Tweens started from completion callbacks and timers that add themselves again, with
// callbacks made once: after the lists have grown to their size, no step allocates.
TEST_F(DispatcherChurn, RestartingTweensAndTimersAllocateNothingAfterWarmUp) {
    if (!tp::testing::AllocationCounter::available()) GTEST_SKIP() << "no allocation counting in this build";
    constexpr int kTweens = 50, kTimers = 10;
    std::vector<rt::SpritePtr> sprites;
    for (int i = 0; i < kTweens; ++i) sprites.push_back(rt::Sprite::create());
    const rt::Value there = rt::Value::record({{"x", 100}, {"alpha", 0.5}});
    const rt::Value back = rt::Value::record({{"x", 0}, {"alpha", 1}});
    int restarts = 0, timerCalls = 0;
    std::vector<fw::ArgsCallback> done(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        done[i] = [&, i](const rt::Value&) {
            ++restarts;
            rt::Sprite* s = sprites[i].get();
            // Durations run from 0.05 to 0.13 s, so the tweens end in different steps. The slowest
            // takes nine 16 ms frames, about 22 restarts in 200 frames, against an average of 20
            // per tween asked for below.
            d->addTween(s, 0, 0.05 + (i % 5) * 0.02, s->x() > 50 ? back : there, nullptr, done[i]);
        };
        d->addTween(sprites[i].get(), i * 0.003, 0.05, there, nullptr, done[i]);
        d->addFrameTween(nullptr, 0, 0.1);  // ignored: no clip
    }
    fw::ArgsCallback again;
    again = [&](const rt::Value&) {
        ++timerCalls;
        d->addTimerCallback(0.03, 1, again);
    };
    for (int i = 0; i < kTimers; ++i) d->addTimerCallback(0.01 * i, 1, again);
    frames(200, 16);
    const int restartsBefore = restarts, timersBefore = timerCalls;
    std::size_t allocations;
    {
        // The counter has its own block so that the checks below, which may allocate, stay out of
        // the count.
        tp::testing::AllocationCounter count;
        frames(200, 16);
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(restarts - restartsBefore, 200 * kTweens / 10);
    EXPECT_GT(timerCalls - timersBefore, 200 * kTimers / 3);
    EXPECT_EQ(d->tweenCount(), static_cast<std::size_t>(kTweens));
    EXPECT_EQ(d->timerCount(), static_cast<std::size_t>(kTimers));
}
