/*
 * Checks how the dispatcher turns real time into its own clock, and that timers, tweens and frame
 * callbacks follow that clock. Each frame moves the runtime clock and steps the dispatcher. A gap
 * over the interruption limit is replaced by a short one, then the time scale is applied and the
 * fraction dropped. Later tests hold the clock by a zero scale or a pause, let a long gap pass,
 * and run it over the end of its 32-bit range.
 */
#include <vector>

#include "testing/DispatcherFixture.h"
#include "testing/Targets.h"

using tp::testing::DispatcherFixture;

namespace {

struct ClockCase {
    const char* name;
    double timeScale;
    // Both lists are in milliseconds and pair up by index, so they must have the same length.
    std::vector<int> rawDeltas;
    std::vector<int> expectedDeltas;
    // GoogleTest finds this by argument lookup and prints a failing case by its name.
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class DispatcherClock : public DispatcherFixture, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(DispatcherClock, AdvancesByScaledTruncatedDeltas) {
    const ClockCase& c = GetParam();
    d->setTimeScale(c.timeScale);
    std::vector<double> received;
    d->addEnterFrameCallback([&](double dt) { received.push_back(dt); });
    std::int32_t clock = 0;
    for (std::size_t i = 0; i < c.rawDeltas.size(); ++i) {
        frame(c.rawDeltas[i]);
        // Summing the truncated steps shows that lost fractions are not carried over: three frames
        // of 33 ms at half speed give 48, not 49.
        clock += c.expectedDeltas[i];
        EXPECT_EQ(d->deltaTimeMS(), c.expectedDeltas[i]) << "step " << i;
        EXPECT_DOUBLE_EQ(received[i], c.expectedDeltas[i] * 0.001) << "step " << i;
        EXPECT_EQ(d->time(), clock) << "step " << i;
    }
}

// By default a gap of up to 1000 ms counts in full and a longer one as 40 ms. The scale comes
// after that, so 5000 ms at half speed gives 20.
INSTANTIATE_TEST_SUITE_P(Cases, DispatcherClock,
                         ::testing::Values(ClockCase{"OneSecondCountsInFull", 1, {1000}, {1000}},
                                           ClockCase{"OneMoreIsAnInterruption", 1, {1001}, {40}},
                                           ClockCase{"HalfSpeedDropsHalfMilliseconds", 0.5, {33, 33, 33}, {16, 16, 16}},
                                           ClockCase{"InterruptionIsScaledToo", 0.5, {5000, 33}, {20, 16}},
                                           ClockCase{"ScaleZeroStopsTheClock", 0, {33, 1000, 5000}, {0, 0, 0}},
                                           ClockCase{"DoubleSpeed", 2, {33, 17}, {66, 34}},
                                           ClockCase{"FractionalScaleTruncates", 0.3, {10, 10, 10}, {3, 3, 3}}),
                         [](const auto& testParam) { return std::string(testParam.param.name); });

TEST_F(DispatcherFixture, InterruptionLimitsAreSecondsStoredAsWholeMilliseconds) {
    d->setInterruptionTime(2.0009);
    d->setInterruptionDeltaTime(0.0255);
    EXPECT_DOUBLE_EQ(d->interruptionTime(), 2.0);
    EXPECT_DOUBLE_EQ(d->interruptionDeltaTime(), 0.025);
    frame(2000);
    EXPECT_EQ(d->time(), 2000);
    // One millisecond over the limit, so it adds 25 instead of 2001: 2000 + 25 = 2025.
    frame(2001);
    EXPECT_EQ(d->time(), 2025);
}

TEST_F(DispatcherFixture, NegativeTimeScaleCountsAsZero) {
    d->setTimeScale(-3);
    EXPECT_EQ(d->timeScale(), 0);
    frame(100);
    EXPECT_EQ(d->time(), 0);
}

TEST_F(DispatcherFixture, ScaleZeroHoldsTimersAndTweens) {
    int fired = 0;
    tp::testing::Props p;
    d->addTimerCallback(0.05, 0, [&](const rt::Value&) { ++fired; });
    d->addTween(&p, 0, 1, rt::Value::record({{"x", 100}}), &fw::Easing::linear);
    // Half of the timer's 50 ms, and 2.5 of the tween's 100.
    frame(25);
    d->setTimeScale(0);
    frames(10, 100);
    EXPECT_EQ(fired, 0);
    EXPECT_DOUBLE_EQ(p["x"], 2.5);
    d->setTimeScale(1);
    // Completes the 50 ms. Had the held second counted, the timer would have fired earlier and x
    // would be far past 5.
    frame(25);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(p["x"], 5);
}

TEST_F(DispatcherFixture, PauseStopsEverythingAndResumeCountsOnlyTimeSinceResuming) {
    std::vector<double> deltas;
    d->addEnterFrameCallback([&](double dt) { deltas.push_back(dt); });
    frame(30);
    d->setPause(true);
    d->setPause(true);  // twice; one resume is enough
    EXPECT_TRUE(d->pause());
    frames(5, 2000);
    EXPECT_EQ(deltas.size(), 1u);
    EXPECT_EQ(d->time(), 30);

    d->setPause(false);
    EXPECT_FALSE(d->pause());
    // Counted as 25 ms, neither with the 10 seconds of the pause added nor as an interruption of
    // 40: 30 + 25 = 55.
    frame(25);
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_DOUBLE_EQ(deltas[1], 0.025);
    EXPECT_EQ(d->time(), 55);
    d->setPause(false);  // resuming a running dispatcher does nothing
    frame(10);
    EXPECT_EQ(d->time(), 65);
}

TEST_F(DispatcherFixture, TweenAndTimerContinueFromWhereThePauseFoundThem) {
    tp::testing::Props p;
    std::vector<std::int32_t> firedAt;
    d->addTween(&p, 0, 1, rt::Value::record({{"x", 100}}), &fw::Easing::linear);
    d->addTimerCallback(0.8, 1, [&](const rt::Value&) { firedAt.push_back(d->time()); });
    frames(5, 100);
    EXPECT_DOUBLE_EQ(p["x"], 50);
    d->setPause(true);
    // Time passes and a step is taken during the pause, and neither may move the tween.
    rt::Clock::advance(10000);
    d->step();
    d->setPause(false);
    EXPECT_DOUBLE_EQ(p["x"], 50);
    frame(100);
    EXPECT_DOUBLE_EQ(p["x"], 60);
    frames(4, 100);
    EXPECT_DOUBLE_EQ(p["x"], 100);
    // 500 ms had run before the pause, so the timer fires in the third frame after it, at 800.
    EXPECT_EQ(firedAt, std::vector<std::int32_t>{800});
}

TEST_F(DispatcherFixture, UnsteppedGapCountsAsOneShortFrame) {
    int fired = 0;
    d->addTimerCallback(0.1, 0, [&](const rt::Value&) { ++fired; });
    frame(90);
    frame(60000);  // the device slept: no burst of firings
    // 90 + 40 = 130, past the first due time of 100 but short of 200, hence one firing.
    EXPECT_EQ(d->time(), 130);
    EXPECT_EQ(fired, 1);
}

TEST_F(DispatcherFixture, TimersAndFrameTweensGoOnAcrossTheClocksWrap) {
    // One long frame takes a new dispatcher's clock to 5 s before the end of its 32-bit
    // range; `at` gives the clock value of an unwrapped time.
    const std::int64_t c0 = 2147483647 - 5000;
    // Going through an unsigned type wraps modulo 2^32, so c0 + 5994 becomes -2147482655.
    auto at = [](std::int64_t ms) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms)); };
    auto nearTheEnd = [&] {
        d = std::make_unique<fw::Dispatcher>();
        // The limit must exceed c0, about 2.1 million seconds, or the long frame would be cut to
        // 40 ms.
        d->setInterruptionTime(3e6);
        frame(static_cast<int>(c0));
        ASSERT_EQ(d->time(), c0);
    };

    nearTheEnd();
    std::vector<std::int32_t> fired;
    // Due at c0 + 4998, just before the wrap. The fifth frame of 999 ms ends at c0 + 4995, so the
    // sixth fires it with the clock already negative.
    d->addTimerCallback(4.998, 1, [&](const rt::Value&) { fired.push_back(d->time()); });
    tp::testing::Clip clip(10);
    d->addFrameTween(&clip, 0, 1, 1, 10, false, 0);
    frames(6, 999);  // c0 + 5994: the clock has wrapped
    ASSERT_EQ(fired, std::vector<std::int32_t>{at(c0 + 5994)});
    // Runs of 1 s from c0: one ends in each of these steps, the next carrying the overshoot.
    frame(506);
    EXPECT_EQ(clip.currentFrame(), 10);
    // c0 + 6501 is 501 ms into the run that began at c0 + 6000; a run started at the last step
    // instead would be only 1 ms in.
    frame(1);
    EXPECT_EQ(clip.currentFrame(), 6);
    frame(499);
    EXPECT_EQ(clip.currentFrame(), 10);
    frame(250);
    EXPECT_EQ(clip.currentFrame(), 3);

    // A timer whose due time is past the wrap waits for it.
    nearTheEnd();
    fired.clear();
    // The due time wraps to a negative number, which a plain comparison would take for long past
    // and fire at once. Ten frames reach c0 + 9990, still short of it; the eleventh passes it.
    d->addTimerCallback(10, 0, [&](const rt::Value&) { fired.push_back(d->time()); });
    frames(10, 999);
    EXPECT_TRUE(fired.empty());
    frame(999);
    EXPECT_EQ(fired, std::vector<std::int32_t>{at(c0 + 10989)});
}
