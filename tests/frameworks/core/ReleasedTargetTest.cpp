#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "frameworks/core/Easing.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "testing/DispatcherFixture.h"

// Run under -DTP_SANITIZE=ON, these show that an object let go without release() leaves
// nothing behind that reaches its memory; in any build they show what is skipped.

namespace {

using tp::testing::DispatcherFixture;
using tp::testing::TraceLines;

// A bubble that pulses, blinks on a timer and counts frames, and never unregisters.
class Bubble : public rt::MovieClip {
public:
    static std::shared_ptr<Bubble> create() { return std::make_shared<Bubble>(); }

    void start(fw::Dispatcher& d, rt::Stage& stage) {
        addFrame({});
        addFrame({});
        d.addTimerCallback(0.05, 0, fw::ArgsCallback::bind(rt::weakFrom(this), &Bubble::blink));
        d.addEnterFrameCallback(fw::FrameCallback::bind(rt::weakFrom(this), &Bubble::tick));
        d.addMessageListener(7, fw::ArgsCallback::bind(rt::weakFrom(this), &Bubble::blink));
        // Plain-pointer tweens: owned by no one, as an object tweening itself makes them.
        d.addTween(this, 0, 10, rt::Value::record({{"scaleX", 2}}), nullptr,
                   fw::ArgsCallback::bind(rt::weakFrom(this), &Bubble::blink));
        d.addFrameTween(this, 0, 10, 1, 2, true, 0);
        stage.addEventListener(rt::Event::ENTER_FRAME, Listener::bind(rt::weakFrom(this), &Bubble::onFrame));
    }

    void blink(const rt::Value&) { ++blinks; }
    void tick(double) { ++ticks; }
    void onFrame(rt::Event&) { ++frames; }
    void onFrameCount(const rt::Value&) {}

    int blinks = 0, ticks = 0, frames = 0;
};

int count(const TraceLines& trace, const std::string& part) {
    return static_cast<int>(std::count_if(trace.lines.begin(), trace.lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

}  // namespace

using ReleasedTarget = DispatcherFixture;

TEST_F(ReleasedTarget, AnObjectLetGoWithItsCallbacksRegisteredIsNeverReachedAgain) {
    TraceLines trace;
    auto stage = rt::Stage::create();
    auto bubble = Bubble::create();
    bubble->start(*d, *stage);
    for (int i = 0; i < 5; ++i) {
        frame(20);
        stage->dispatchEvent(stage->enterFrameEvent());
    }
    EXPECT_EQ(bubble->ticks, 5);
    EXPECT_EQ(bubble->frames, 5);
    EXPECT_EQ(bubble->blinks, 2);
    EXPECT_GT(bubble->scaleX(), 1);
    std::weak_ptr<Bubble> watch = bubble;

    bubble.reset();  // no release(): everything it registered is still there
    ASSERT_TRUE(watch.expired());
    for (int i = 0; i < 5; ++i) {
        frame(20);
        stage->dispatchEvent(stage->enterFrameEvent());
        d->dispatchMessage(7);
    }
    EXPECT_EQ(d->timerCount(), 0u);
    EXPECT_EQ(d->enterFrameCount(), 0u);
    EXPECT_EQ(d->messageListenerCount(), 0u);
    EXPECT_EQ(d->tweenCount(), 0u);
    EXPECT_EQ(d->frameTweenCount(), 0u);
    EXPECT_FALSE(stage->hasEventListener(rt::Event::ENTER_FRAME));
    // Each one is told once, when it is taken out.
    EXPECT_EQ(count(trace, "is gone"), 6) << ::testing::PrintToString(trace.lines);
}

TEST_F(ReleasedTarget, ShareOwnedTweensStillKeepTheirTargetAndRawBindingsStayEqual) {
    auto bubble = Bubble::create();
    Bubble* raw = bubble.get();
    const auto weak = fw::ArgsCallback::bind(rt::weakFrom(raw), &Bubble::blink);
    // "Remove the same function": a weak binding equals a plain one of the same pair.
    EXPECT_EQ(weak, fw::ArgsCallback::bind(raw, &Bubble::blink));
    EXPECT_EQ(weak, fw::ArgsCallback::bind(bubble, &Bubble::blink));
    EXPECT_NE(weak, fw::ArgsCallback::bind(rt::weakFrom(raw), &Bubble::onFrameCount));
    d->addTimerCallback(0.01, 0, weak);
    d->removeTimerCallback(fw::ArgsCallback::bind(raw, &Bubble::blink));
    EXPECT_EQ(d->timerCount(), 0u);

    // A tween given the shared pointer owns its target as before.
    d->addTween(std::static_pointer_cast<rt::TweenTarget>(bubble), 0, 0.1, rt::Value::record({{"x", 10}}));
    std::weak_ptr<Bubble> watch = bubble;
    bubble.reset();
    EXPECT_FALSE(watch.expired());
    frames(10, 20);
    EXPECT_TRUE(watch.expired());
}

// Plain-pointer tweens learn that targets are gone from the targets' own ends: a target let
// go from an earlier tween's callback is not reached by its tween later in the same step,
// and the ends of other objects stop no tween of a living one.
TEST_F(ReleasedTarget, ATargetLetGoMidStepIsDroppedThereAndOthersEndingStopNoLivingTween) {
    TraceLines trace;
    const rt::Value right = rt::Value::record({{"x", 100}});
    auto trigger = rt::Sprite::create();
    auto doomed = rt::Sprite::create();
    auto keeper = rt::Sprite::create();
    bool doomedDone = false, keeperDone = false;
    d->addTween(trigger.get(), 0, 0.1, right, &fw::Easing::linear, [&](const rt::Value&) { doomed.reset(); });
    d->addTween(doomed.get(), 0, 1, right, &fw::Easing::linear, [&](const rt::Value&) { doomedDone = true; });
    d->addTween(keeper.get(), 0, 1, right, &fw::Easing::linear, [&](const rt::Value&) { keeperDone = true; });
    frame(50);
    EXPECT_EQ(d->tweenCount(), 3u);
    frame(50);  // the trigger ends and lets `doomed` go; its tween comes next
    EXPECT_EQ(d->tweenCount(), 1u);
    EXPECT_EQ(count(trace, "is gone"), 1);
    for (int i = 0; i < 18; ++i) {
        // Each frame another object comes, starts a tween and goes before the step.
        auto passing = rt::Sprite::create();
        d->addTween(passing.get(), 0, 1, right);
        passing.reset();
        frame(50);
        EXPECT_EQ(d->tweenCount(), keeperDone ? 0u : 1u) << i;
        EXPECT_EQ(count(trace, "is gone"), 2 + i) << i;
    }
    EXPECT_FALSE(doomedDone);
    EXPECT_TRUE(keeperDone);
    EXPECT_DOUBLE_EQ(keeper->x(), 100);
}
