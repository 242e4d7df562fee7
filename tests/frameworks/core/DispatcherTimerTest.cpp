/*
 * Checks when timers fire, how often and with what argument. Due times are whole multiples of the
 * delay, counted from the clock at which the timer was added, and a step fires what has come due,
 * several times over if a long frame covered several due times. The argument is the running count
 * unless a value was given. Callbacks may add and remove timers during the walk, including the one
 * that is running.
 */
#include <string>
#include <vector>

#include "testing/DispatcherFixture.h"

using tp::testing::DispatcherFixture;

namespace {

// Remembers the clock and the argument of every firing.
struct Firings {
    std::vector<std::int32_t> at;
    std::vector<rt::Value> args;
    // The callback refers to the caller's pointer itself, not to a copy, so that pointer has to
    // outlive the timer's firings; a temporary would not do.
    fw::ArgsCallback on(const fw::Dispatcher* const& d) {
        return [this, &d](const rt::Value& v) {
            at.push_back(d->time());
            args.push_back(v);
        };
    }
    std::vector<double> counts() const {
        std::vector<double> out;
        for (const auto& v : args) out.push_back(v.toNumber());
        return out;
    }
};

}  // namespace

class TimerTest : public DispatcherFixture {
protected:
    // Stores the pointer in a member because on() needs one that stays in place for the whole
    // test.
    const fw::Dispatcher* raw() { return _raw = d.get(); }
    const fw::Dispatcher* _raw = nullptr;
};

TEST_F(TimerTest, FiniteTimerFiresItsCountThenGoes) {
    raw();
    Firings f;
    d->addTimerCallback(0.1, 3, f.on(_raw));
    frames(40, 10);
    EXPECT_EQ(f.at, (std::vector<std::int32_t>{100, 200, 300}));
    EXPECT_EQ(f.counts(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(d->timerCount(), 0u);
}

TEST_F(TimerTest, EndlessTimerStaysOnItsGridUntilRemoved) {
    raw();
    Firings f;
    fw::ArgsCallback cb = f.on(_raw);
    d->addTimerCallback(0.1, 0, cb);
    // Uneven frames: firings still count from the timer's start, not from the last frame.
    for (int ms : {33, 50, 47, 130, 1, 99, 240}) frame(ms);
    // The clock reads 33, 83, 130, 260, 261, 360 and 600; the last step covers the due times 400,
    // 500 and 600 and so fires three times.
    EXPECT_EQ(f.at, (std::vector<std::int32_t>{130, 260, 360, 600, 600, 600}));
    EXPECT_EQ(f.counts(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    d->removeTimerCallback(cb);
    frames(5, 100);
    EXPECT_EQ(f.at.size(), 6u);
}

TEST_F(TimerTest, ShortTimerFiresSeveralTimesPerFrameWithRisingCounts) {
    std::vector<int> perFrame;
    std::vector<double> counts;
    int thisFrame = 0;
    d->addTimerCallback(0.01, -1, [&](const rt::Value& v) {
        ++thisFrame;
        counts.push_back(v.number());
    });
    for (int i = 0; i < 6; ++i) {
        thisFrame = 0;
        frame(33);
        perFrame.push_back(thisFrame);
    }
    // The fourth step takes the clock from 99 to 132 and covers 100, 110, 120 and 130, one more
    // than the other steps.
    EXPECT_EQ(perFrame, (std::vector<int>{3, 3, 3, 4, 3, 3}));
    for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], static_cast<double>(i + 1));
}

TEST_F(TimerTest, ArgumentRecordReplacesTheCount) {
    raw();
    Firings f;
    const rt::Value record = rt::Value::record({{"side", "L"}});
    d->addTimerCallback(0.05, 2, f.on(_raw), record);
    frames(3, 50);
    ASSERT_EQ(f.args.size(), 2u);
    EXPECT_EQ(f.args[0], record);
    EXPECT_EQ(f.args[1], record);
}

TEST_F(TimerTest, SelfRemovingTimerLeavesLaterTimersAlone) {
    std::vector<std::string> log;
    fw::ArgsCallback takeDown;
    takeDown = [&](const rt::Value&) {
        log.push_back("takeDown");
        d->removeTimerCallback(takeDown);
    };
    d->addTimerCallback(0.2, 0, takeDown);
    d->addTimerCallback(0.2, 0, [&](const rt::Value& v) { log.push_back("other" + v.toText()); });
    frames(3, 200);
    // Removing the running timer must not make the walk skip the one behind it: other1 comes in
    // the same step as takeDown.
    EXPECT_EQ(log, (std::vector<std::string>{"takeDown", "other1", "other2", "other3"}));
    EXPECT_EQ(d->timerCount(), 1u);
}

TEST_F(TimerTest, TimerAddedDuringTheWalkIsVisitedInIt) {
    std::vector<std::string> log;
    d->addTimerCallback(0.1, 1, [&](const rt::Value&) {
        log.push_back("first");
        d->addTimerCallback(0, 1, [&](const rt::Value&) { log.push_back("zeroDelay"); });
        d->addTimerCallback(0.05, 1, [&](const rt::Value&) { log.push_back("later"); });
    });
    frame(100);
    // The zero delay is due at the clock of this step, 100; the other timer is due at 150 and
    // waits for the next one.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "zeroDelay"}));
    frame(50);
    EXPECT_EQ(log.back(), "later");
}

TEST_F(TimerTest, ZeroDelayRepeatingTimerFiresOncePerStep) {
    int fired = 0;
    d->addTimerCallback(0, 0, [&](const rt::Value&) { ++fired; });
    // A zero delay stays due however often it fires, so a step has to stop after one firing or it
    // would not end.
    frames(3, 33);
    EXPECT_EQ(fired, 3);
    d->addTimerCallback(-1, 0, [&](const rt::Value&) { ++fired; });  // negative delay: as 0
    frame(33);
    EXPECT_EQ(fired, 5);
}

TEST_F(TimerTest, DelayIsTruncatedToWholeMilliseconds) {
    raw();
    Firings f;
    d->addTimerCallback(0.0999, 2, f.on(_raw));
    frames(200, 1);
    // 0.0999 s becomes 99 ms, and the second firing comes at 198, so the cut fraction is not added
    // back.
    EXPECT_EQ(f.at, (std::vector<std::int32_t>{99, 198}));
}

TEST_F(TimerTest, TimerAddedMidFrameCountsFromTheClockOfThatStep) {
    raw();
    Firings f;
    frame(40);
    d->addEnterFrameCallback([&, added = false](double) mutable {
        if (added) return;
        added = true;
        d->addTimerCallback(0.1, 1, f.on(_raw));
    });
    frames(5, 30);  // added at clock 70, due at 170
    // The steps after the adding fall on 100, 130, 160 and 190, and 190 is the first past the due
    // time.
    EXPECT_EQ(f.at, (std::vector<std::int32_t>{190}));
}
