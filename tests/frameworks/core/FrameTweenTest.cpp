/*
 * Plays clip frames with frame tweens and checks which frame shows at given times. The tests step
 * in small, exact amounts, often 1 ms, since the points where a frame changes are what matters.
 * Delay and duration are in seconds; a loop count of 0 runs endlessly, and a bounce adds a
 * backward run to each loop.
 */
#include <memory>
#include <vector>

#include "frameworks/core/Easing.h"
#include "testing/DispatcherFixture.h"
#include "testing/Targets.h"

using tp::testing::Clip;
using tp::testing::DispatcherFixture;

namespace {

// The frame shown after each 1 ms step, from 1 ms to `ms`.
std::vector<int> frameByMs(tp::testing::DispatcherFixture& f, Clip& clip, int ms,
                           void (DispatcherFixture::*step)(int)) {
    std::vector<int> out;
    for (int t = 1; t <= ms; ++t) {
        (f.*step)(1);
        // Index 0 holds the frame after 1 ms, so time t is read at t - 1.
        out.push_back(clip.currentFrame());
    }
    return out;
}

}  // namespace

class FrameTweenTest : public DispatcherFixture {
protected:
    // Naming the member through this class is what C++ demands if it is protected; the pointer
    // still has the base class's type.
    std::vector<int> play(Clip& clip, int ms) { return frameByMs(*this, clip, ms, &FrameTweenTest::frame); }
};

TEST_F(FrameTweenTest, ForwardRunGivesEveryFrameAnEqualShare) {
    Clip clip(12);
    int done = 0;
    d->addFrameTween(&clip, 0, 1, 1, 10, false, 1, nullptr, [&](const rt::Value&) { ++done; });
    EXPECT_EQ(clip.currentFrame(), 1);  // goes to the start frame at once
    const std::vector<int> f = play(clip, 1000);
    // Ten frames share 1000 ms, 100 ms each: 99 ms shows 1, 100 ms shows 2, 999 ms shows 10. The
    // loop stops before 1000, where the formula would give 11 but the clip stays at 10.
    for (int t = 1; t < 1000; ++t) EXPECT_EQ(f[t - 1], 1 + t / 100) << "at " << t << " ms";
    EXPECT_EQ(f.back(), 10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(d->frameTweenCount(), 0u);
}

TEST_F(FrameTweenTest, BackwardRunIsNotWidened) {
    Clip clip(10);
    d->addFrameTween(&clip, 0, 1, 10, 1);
    EXPECT_EQ(clip.currentFrame(), 10);
    const std::vector<int> f = play(clip, 1000);
    struct Probe {
        int ms, frame;
    };
    // The span is 9 frames and the value is rounded down: at 111 ms 10 - 0.999 gives 9, at 112 ms
    // 10 - 1.008 gives 8. Frame 10 is therefore gone after the first millisecond.
    for (Probe p : {Probe{1, 9}, {111, 9}, {112, 8}, {555, 5}, {556, 4}, {888, 2}, {889, 1}, {999, 1}, {1000, 1}})
        EXPECT_EQ(f[p.ms - 1], p.frame) << "at " << p.ms << " ms";
}

TEST_F(FrameTweenTest, FrameLimits) {
    struct Case {
        int start, end, totalFrames, firstShown, lastShown;
    };
    // A start below 1 becomes 1 and an end below 1 becomes the last frame; numbers beyond the clip
    // are cut to its last frame.
    for (Case c : {Case{0, 0, 8, 1, 8}, Case{20, 3, 8, 8, 3}, Case{2, 50, 8, 2, 8}, Case{-4, -1, 5, 1, 5}}) {
        Clip clip(c.totalFrames);
        d->addFrameTween(&clip, 0, 0.1, c.start, c.end);
        EXPECT_EQ(clip.shown.front(), c.firstShown) << c.start << "->" << c.end;
        frames(10, 10);
        EXPECT_EQ(clip.currentFrame(), c.lastShown) << c.start << "->" << c.end;
    }
}

TEST_F(FrameTweenTest, BounceWithTwoLoopsPlaysOutBackOutBackThenCallsOnce) {
    Clip clip(3);
    std::vector<std::int32_t> doneAt;
    const rt::Value record = rt::Value::record({{"id", 4}});
    d->addFrameTween(
        &clip, 0, 0.3, 1, 3, true, 2, nullptr,
        [&](const rt::Value& v) {
            EXPECT_EQ(v, record);
            doneAt.push_back(d->time());
        },
        record);
    const std::vector<int> f = play(clip, 1300);
    auto at = [&](int ms) { return f[ms - 1]; };
    // Out: 1 2 3 in thirds of 300 ms; back: 3 -> 1 over 300 ms; then again.
    EXPECT_EQ(at(50), 1);
    EXPECT_EQ(at(150), 2);
    EXPECT_EQ(at(250), 3);
    EXPECT_EQ(at(300), 3);
    // The way back is not widened, so 3 is left at once: 3 - 2/300 rounds down to 2.
    EXPECT_EQ(at(301), 2);
    EXPECT_EQ(at(599), 1);
    EXPECT_EQ(at(600), 1);
    EXPECT_EQ(at(650), 1);
    EXPECT_EQ(at(700), 2);
    EXPECT_EQ(at(850), 3);
    EXPECT_EQ(at(1000), 2);
    EXPECT_EQ(at(1200), 1);
    EXPECT_EQ(at(1300), 1);
    // Two loops of 300 ms out and 300 ms back end at 1200 ms, with one call for the whole tween.
    EXPECT_EQ(doneAt, (std::vector<std::int32_t>{1200}));
}

TEST_F(FrameTweenTest, OvershootCarriesIntoTheNextRun) {
    Clip clip(10);
    d->addFrameTween(&clip, 0, 1, 1, 10, false, 0);
    frame(1000);
    EXPECT_EQ(clip.currentFrame(), 10);
    frame(250);
    EXPECT_EQ(clip.currentFrame(), 3);
    // The end frame is shown for this step and the 50 ms are kept. One more millisecond makes 51,
    // still frame 1, and 49 more make 100, frame 2.
    frame(800);  // the second run ended 50 ms ago: the third is 50 ms in
    EXPECT_EQ(clip.currentFrame(), 10);
    frame(1);
    EXPECT_EQ(clip.currentFrame(), 1);
    frame(49);
    EXPECT_EQ(clip.currentFrame(), 2);
}

TEST_F(FrameTweenTest, EndlessBounceNeverEndsAndIsRemovedByClip) {
    Clip clip(4), other(4);
    int done = 0;
    d->addFrameTween(&clip, 0, 0.1, 1, 4, true, 0, nullptr, [&](const rt::Value&) { ++done; });
    d->addFrameTween(&other, 0, 0.1, 1, 4, true, 0);
    frames(100, 50);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(d->frameTweenCount(), 2u);
    d->removeFrameTween(&clip);
    EXPECT_EQ(d->frameTweenCount(), 1u);
    // Five seconds of 100 ms runs never completed the tween. The recorded length shows that the
    // clip is no longer touched after the removal.
    const std::size_t shown = clip.shown.size();
    frames(3, 50);
    EXPECT_EQ(clip.shown.size(), shown);
}

TEST_F(FrameTweenTest, DelayHoldsTheStartFrame) {
    Clip clip(5);
    d->addFrameTween(&clip, 0.2, 0.5, 2, 5, false, 1, &fw::Easing::quadIn);
    // 190 ms is still within the 200 ms delay, and the start frame has been shown just once.
    frames(19, 10);
    EXPECT_EQ(clip.shown, (std::vector<int>{2}));
    // Half the time squared is 0.25; over the four frames 2 to 5 that gives 2 + 4 * 0.25 = 3.
    frames(26, 10);  // 250 ms in: quadratic in, a quarter of the span
    EXPECT_EQ(clip.currentFrame(), 3);
}
