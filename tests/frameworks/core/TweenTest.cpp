/*
 * Checks how the dispatcher moves numeric properties of a target over time, from the bare easing
 * curves up to display objects. Each dispatcher test adds tweens, lets simulated time pass with
 * frame() or frames(), and reads the target back. Durations and delays are in seconds while frames
 * are in milliseconds, so a duration of 1 takes ten frames of 100. The earlier dispatcher tests
 * use a plain property bag as target; the last three use display objects, where a move must also
 * leave marks for the renderer.
 */
#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/Easing.h"
#include "runtime/display/Sprite.h"
#include "runtime/text/TextField.h"
#include "testing/DispatcherFixture.h"
#include "testing/Targets.h"

using tp::testing::DispatcherFixture;
using tp::testing::Props;

namespace {

rt::Value to(std::initializer_list<std::pair<std::string, rt::Value>> fields) { return rt::Value::record(fields); }

}  // namespace

TEST(Easing, StandardCurves) {
    struct Case {
        fw::Ease ease;
        double t, expected;
    };
    // b = 10, c = 100, d = 1000
    const Case cases[] = {
        {&fw::Easing::linear, 250, 35},
        {&fw::Easing::linear, 1000, 110},
        {&fw::Easing::quadIn, 500, 35},
        {&fw::Easing::quadIn, 1000, 110},
        {&fw::Easing::quadOut, 500, 85},
        {&fw::Easing::quadOut, 0, 10},
        {&fw::Easing::quadInOut, 250, 22.5},
        {&fw::Easing::quadInOut, 500, 60},
        {&fw::Easing::quadInOut, 750, 97.5},
        {&fw::Easing::quadInOut, 1000, 110},
        {&fw::Easing::backOut, 0, 10},
        {&fw::Easing::backOut, 1000, 110},
        {&fw::Easing::backOut, 500, 10 + 100 * (0.25 * (-0.5 * 2.70158 + 1.70158) + 1)},
    };
    // The arguments are elapsed time, begin value, total change and duration, so a curve ends at b
    // + c = 110, not at c. For example quadOut at half time gives 10 + 100 * (1 - 0.5 * 0.5) = 85,
    // and quadInOut at a quarter gives 10 + 100 * 2 * 0.25 * 0.25 = 22.5.
    for (const Case& c : cases) EXPECT_NEAR(c.ease(c.t, 10, 100, 1000), c.expected, 1e-9) << c.t;
    // Back-out overshoots the end by about 10 % before it settles.
    double peak = 0;
    // With a begin value of 0 and a change of 100 the result reads as a percentage. Sampling every
    // whole step can miss the exact top of the curve, which the tolerance of 0.2 below allows for.
    for (int t = 0; t <= 1000; ++t) peak = std::max(peak, fw::Easing::backOut(t, 0, 100, 1000));
    EXPECT_NEAR(peak, 110, 0.2);
}

TEST_F(DispatcherFixture, DefaultCurveIsQuadraticEaseOutAndCallbackRunsInTheStepThatReachesTheEnd) {
    Props p;
    std::vector<std::int32_t> doneAt;
    // No curve and no callback argument are given, so the default curve applies and the callback
    // receives an undefined value.
    d->addTween(&p, 0, 1, to({{"x", 100}}), nullptr, [&](const rt::Value& v) {
        EXPECT_TRUE(v.isUndefined());
        doneAt.push_back(d->time());
    });
    // Half of the duration has passed: ease-out gives 1 - 0.5 * 0.5 = 0.75 of the way, where a
    // linear curve would give 50.
    frames(5, 100);
    EXPECT_DOUBLE_EQ(p["x"], 75);
    frames(4, 100);
    // The clock goes from 900 to 1030, past the end at 1000. The value must stop at 100 instead of
    // following the curve beyond it, and the callback sees the time of the step, 1030, not the
    // nominal end.
    frame(130);  // passes the end
    EXPECT_DOUBLE_EQ(p["x"], 100);
    EXPECT_EQ(doneAt, (std::vector<std::int32_t>{1030}));
    EXPECT_EQ(d->tweenCount(), 0u);
}

TEST_F(DispatcherFixture, BeginValuesAreReadWhenTheDelayEnds) {
    Props p;
    p.values["x"] = 0;
    d->addTween(&p, 0.5, 1, to({{"x", 100}}), &fw::Easing::linear);
    // At 400 ms the delay of 500 ms is still running, so the tween may neither write x nor fix its
    // begin value.
    frames(4, 100);
    EXPECT_DOUBLE_EQ(p["x"], 0);
    p.values["x"] = 40;  // moved by other code during the delay
    frame(100);          // elapsed 0: begin values read, nothing moves
    EXPECT_DOUBLE_EQ(p["x"], 40);
    // Half of the duration after the delay: 40 + (100 - 40) * 0.5 = 70. A begin value read when
    // the tween was added would have given 50.
    frames(5, 100);
    EXPECT_DOUBLE_EQ(p["x"], 70);
}

TEST_F(DispatcherFixture, ZeroDurationTweenEndsAtItsFirstStep) {
    Props p;
    p.values["alpha"] = 1;
    int done = 0;
    // With a duration of 0 there is no fraction of elapsed time to work out, so the first step has
    // to write the end values themselves and complete the tween.
    d->addTween(&p, 0, 0, to({{"alpha", 0}, {"y", -3}}), nullptr, [&](const rt::Value&) { ++done; });
    frame(1);
    EXPECT_DOUBLE_EQ(p["alpha"], 0);
    EXPECT_DOUBLE_EQ(p["y"], -3);
    EXPECT_EQ(done, 1);
}

TEST_F(DispatcherFixture, EndValuesAreCopiedWhenTheTweenIsMade) {
    Props p;
    rt::Value args = to({{"x", 100}});
    d->addTween(&p, 0, 0.1, args, &fw::Easing::linear);
    // The caller may reuse or change its record after addTween; the running tween must still end
    // at 100.
    args.set("x", 5);
    frame(100);
    EXPECT_DOUBLE_EQ(p["x"], 100);
}

TEST_F(DispatcherFixture, RemoveTweenWithAndWithoutARecord) {
    Props p, other;
    int callbacks = 0;
    auto count = [&](const rt::Value&) { ++callbacks; };
    d->addTween(&p, 0, 1, to({{"x", 100}, {"y", 100}}), &fw::Easing::linear, count);
    d->addTween(&other, 0, 1, to({{"x", 100}}), &fw::Easing::linear, count);
    frames(2, 100);

    // Both properties stand at 20 here. A number in the record sets the property and takes it out
    // of the tween, a null leaves it running, and a name that the tween does not hold is ignored.
    d->removeTween(&p, to({{"x", 5}, {"scaleX", 3}, {"y", nullptr}}));
    EXPECT_DOUBLE_EQ(p["x"], 5);       // set at once and left alone
    EXPECT_DOUBLE_EQ(p["scaleX"], 0);  // not a property of the tween: untouched
    frame(100);
    EXPECT_DOUBLE_EQ(p["x"], 5);
    EXPECT_DOUBLE_EQ(p["y"], 30);  // still moving
    EXPECT_EQ(d->tweenCount(), 2u);

    // x left the tween earlier, so taking out y empties it. The whole tween is then dropped
    // without its completion callback.
    d->removeTween(&p, to({{"y", 7}}));  // last property gone: the tween goes
    EXPECT_DOUBLE_EQ(p["y"], 7);
    EXPECT_EQ(d->tweenCount(), 1u);

    Props none;
    d->removeTween(&none);  // a target without tweens: nothing changes
    // Without a record all of the target's tweens go and its properties stay where they are: x had
    // reached 30 after three frames and must still be 30 ten frames later.
    d->removeTween(&other);
    frames(10, 100);
    EXPECT_DOUBLE_EQ(other["x"], 30);
    EXPECT_EQ(callbacks, 0);  // removed tweens call nothing
}

TEST_F(DispatcherFixture, CompletionCallbackChainsTheNextTweenInTheSameStep) {
    // A pulse: each leg hands its own record to the next, which continues from where the
    // previous leg left the property.
    Props p;
    p.values["scaleX"] = 1;
    std::vector<double> legEnds;
    fw::ArgsCallback leg;
    // The lambda captures leg by reference because it passes itself on to the next tween, so leg
    // has to outlive the steps that call it. The state record says which end was just reached: 1.2
    // leads to 1.0 and anything else leads to 1.2.
    leg = [&](const rt::Value& state) {
        legEnds.push_back(p["scaleX"]);
        const double next = state.get("to").number() == 1.2 ? 1.0 : 1.2;
        const rt::Value nextState = to({{"to", next}});
        d->addTween(&p, 0, 0.2, to({{"scaleX", next}}), &fw::Easing::linear, leg, nextState);
    };
    d->addTween(&p, 0, 0.2, to({{"scaleX", 1.2}}), &fw::Easing::linear, leg, to({{"to", 1.2}}));
    // The first leg ends at 200 ms and its callback adds the second during that step. The second
    // takes 1.2 as its begin value at once, so no frame is lost between legs.
    frames(2, 100);
    EXPECT_DOUBLE_EQ(legEnds.at(0), 1.2);
    EXPECT_DOUBLE_EQ(p["scaleX"], 1.2);  // the new leg started at elapsed 0
    // At 300 ms the second leg is halfway from 1.2 to 1.0. Had it started one step later, scaleX
    // would still be 1.2 here.
    frame(100);
    EXPECT_NEAR(p["scaleX"], 1.1, 1e-12);
    // The second leg ends at 400 ms and its callback has already added a third, which is the one
    // tween left.
    frame(100);
    EXPECT_EQ(legEnds.size(), 2u);
    EXPECT_DOUBLE_EQ(p["scaleX"], 1.0);
    EXPECT_EQ(d->tweenCount(), 1u);
}

TEST_F(DispatcherFixture, RemovalFromACompletionCallbackSparesTheFinishingTween) {
    Props p;
    std::vector<std::string> log;
    d->addTween(&p, 0, 0.1, to({{"x", 1}}), nullptr, [&](const rt::Value&) {
        log.push_back("first done");
        // The removal runs while the dispatcher is inside its step and also takes out the y tween
        // waiting later in the list. It has to come before the addTween below, or it would remove
        // the chained tween too.
        d->removeTween(&p);
        d->addTween(&p, 0, 0.1, to({{"x", 2}}), nullptr, [&](const rt::Value&) { log.push_back("chained done"); });
    });
    d->addTween(&p, 0, 0.5, to({{"y", 1}}), nullptr, [&](const rt::Value&) { log.push_back("second done"); });
    // The first tween ends at 100 ms and the chained one, begun in that same step, at 200 ms. The
    // third frame shows that neither callback runs twice.
    frames(3, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"first done", "chained done"}));
    EXPECT_DOUBLE_EQ(p["x"], 2);
}

TEST_F(DispatcherFixture, LaterTweenOfTheSamePropertyWritesLast) {
    Props p;
    d->addTween(&p, 0, 1, to({{"x", 100}}), &fw::Easing::linear);
    d->addTween(&p, 0, 1, to({{"x", -100}}), &fw::Easing::linear);
    // The second tween reads its begin value after the first has written, so it goes from 50
    // towards -100: 50 - 150 * 0.5 = -25. Read when it was added, the begin value would be 0 and
    // the result -50.
    frame(500);
    // In list order: the first sets 50, the second starts from that 50 and writes last.
    EXPECT_DOUBLE_EQ(p["x"], -25);
    frame(500);
    EXPECT_DOUBLE_EQ(p["x"], -100);
}

TEST_F(DispatcherFixture, SharedTargetIsKeptAliveAndRemovedByItsAddress) {
    auto shared = std::make_shared<Props>();
    std::weak_ptr<Props> watch = shared;
    d->addTween(shared, 0, 1, to({{"x", 10}}));
    // The address is taken before the reset, since after it the tween holds the one remaining
    // reference. The raw pointer serves just to find the tween; once removeTween has dropped that
    // reference, it must not be used again.
    rt::TweenTarget* address = shared.get();
    shared.reset();
    frame(100);
    EXPECT_FALSE(watch.expired());
    d->removeTween(address);
    EXPECT_TRUE(watch.expired());
}

TEST_F(DispatcherFixture, FailingTargetDropsOnlyItsTween) {
    struct Broken : rt::TweenTarget {
        // Throws when the tween first reads its begin value. The step has to catch this for each
        // tween separately, so that the one behind it in the list still advances.
        double getTweenProperty(std::string_view) const override { throw std::runtime_error("no such property"); }
        void setTweenProperty(std::string_view, double) override {}
    } broken;
    Props p;
    tp::testing::TraceLines trace;
    d->addTween(&broken, 0, 1, to({{"x", 1}}));
    d->addTween(&p, 0, 1, to({{"x", 100}}), &fw::Easing::linear);
    frame(100);
    EXPECT_DOUBLE_EQ(p["x"], 10);
    EXPECT_EQ(d->tweenCount(), 1u);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0], "Dispatcher::step: tween target failed: no such property");
}

TEST_F(DispatcherFixture, TargetWhoseSetterRemovesOtherTweensDuringARemoval) {
    // Setting x on this target stops the tweens of another one, as a linked display might.
    struct Linked : Props {
        fw::Dispatcher* d = nullptr;
        Props* other = nullptr;
        void setTweenProperty(std::string_view name, double value) override {
            Props::setTweenProperty(name, value);
            // Calls back into removeTween while the outer removeTween is still working through the
            // linked target's record. The list of tweens therefore changes under the outer call.
            if (name == "x") d->removeTween(other);
        }
    };
    Props other;
    Linked linked;
    linked.d = d.get();
    linked.other = &other;
    // Added first, so that it stands before the linked target's tween in the list: taking it out
    // shifts the position of the tween that the outer removal is working on.
    d->addTween(&other, 0, 1, to({{"x", 100}}), &fw::Easing::linear);
    d->addTween(&linked, 0, 1, to({{"x", 100}, {"y", 100}}), &fw::Easing::linear);
    // Writing x triggers the nested removal, yet y must still be set and the linked tween, now
    // empty, must still be dropped.
    d->removeTween(&linked, to({{"x", 5}, {"y", 7}}));
    EXPECT_DOUBLE_EQ(linked["x"], 5);
    EXPECT_DOUBLE_EQ(linked["y"], 7);
    EXPECT_EQ(d->tweenCount(), 0u);
    frame(500);
    EXPECT_DOUBLE_EQ(linked["y"], 7);
    EXPECT_DOUBLE_EQ(other["x"], 0);
}

// Display objects are moved in place (position and scale) or through their setters (the
// rest); either way each frame must tell the renderer, and only when something moved.
TEST_F(DispatcherFixture, DisplayObjectTweensMoveInPlaceOrBySetterAndMarkWhatChanged) {
    auto parent = rt::Sprite::create();
    auto child = rt::Sprite::create();
    parent->addChild(child);
    child->setY(10);
    // Its tween runs from 10 to 10: it is stepped like the others but must not count as a move.
    auto still = rt::Sprite::create();
    still->setX(10);
    auto mixed = rt::Sprite::create();
    auto label = rt::TextField::create();
    label->setWidth(100);
    d->addTween(child.get(), 0, 1, to({{"x", 100}, {"y", 50}, {"scaleX", 3}}), &fw::Easing::linear);
    d->addTween(still.get(), 0, 1, to({{"x", 10}}), &fw::Easing::linear);
    d->addTween(mixed.get(), 0, 1, to({{"x", 40}, {"alpha", 0}, {"rotation", 270}}), &fw::Easing::linear);
    d->addTween(label.get(), 0, 1, to({{"width", 300}}), &fw::Easing::linear);
    for (int step = 1; step <= 4; ++step) {
        parent->clearDirty();
        // Dirty marks are cleared and placements noted before each frame, so that the checks below
        // see what this one frame did and not what an earlier one left behind.
        const std::uint64_t placed = child->placement(), stillPlaced = still->placement();
        frame(250);
        // The linear fraction done. At step 3 it is 0.75, so the child is expected at x 75, y 10 +
        // 40 * 0.75 = 40 and scaleX 1 + 2 * 0.75 = 2.5.
        const double f = std::min(1.0, 0.25 * step);
        EXPECT_DOUBLE_EQ(child->x(), 100 * f) << step;
        EXPECT_DOUBLE_EQ(child->y(), 10 + 40 * f) << step;
        EXPECT_DOUBLE_EQ(child->scaleX(), 1 + 2 * f) << step;
        EXPECT_GT(child->placement(), placed) << step;
        EXPECT_TRUE(parent->dirty()) << step;
        EXPECT_EQ(still->placement(), stillPlaced) << step;  // nothing moved: nothing to redraw
        EXPECT_DOUBLE_EQ(mixed->x(), 40 * f) << step;
        EXPECT_DOUBLE_EQ(mixed->alpha(), 1 - f) << step;
        // A text field's width sizes its box; it does not stretch the text.
        EXPECT_NEAR(label->width(), 100 + 200 * f, 1e-9) << step;
        EXPECT_DOUBLE_EQ(label->scaleX(), 1) << step;
    }
    EXPECT_DOUBLE_EQ(mixed->rotation(), -90);  // 270 degrees, normalised as its setter does
    EXPECT_EQ(d->tweenCount(), 0u);
}

// A mask outside the tree has no parent to mark, but what it cuts must still be redrawn
// each frame it moves: the in-place mark must not stop at the parent.
TEST_F(DispatcherFixture, AnInPlaceTweenOfAParentlessMaskRedrawsWhatItCuts) {
    auto holder = rt::Sprite::create();
    auto masked = rt::Sprite::create();
    holder->addChild(masked);
    auto mask = rt::Sprite::create();
    masked->setMask(mask);
    d->addTween(mask.get(), 0, 1, to({{"x", 100}, {"scaleY", 2}}), &fw::Easing::linear);
    for (int step = 1; step <= 4; ++step) {
        // Both are cleared so that the marks can come from this frame's mask move alone. The mark
        // has to pass from the mask to the sprite it cuts, and from there to that sprite's parent.
        holder->clearDirty();
        masked->clearDirty();
        const std::uint64_t cut = masked->revision(), placed = mask->placement();
        frame(250);
        EXPECT_DOUBLE_EQ(mask->x(), 25 * step) << step;
        EXPECT_GT(mask->placement(), placed) << step;
        EXPECT_GT(masked->revision(), cut) << step;
        EXPECT_TRUE(masked->dirty()) << step;
        EXPECT_TRUE(holder->dirty()) << step;
    }
}

TEST_F(DispatcherFixture, RemovingOnePropertyOfAnInPlaceTweenLeavesTheOthersMoving) {
    auto s = rt::Sprite::create();
    d->addTween(s.get(), 0, 1, to({{"x", 100}, {"y", 100}}), &fw::Easing::linear);
    frames(3, 100);
    // Both properties stand at 30. Taking x out must not disturb the in-place writes of y, which
    // reaches 40 on the next frame and goes on to 100.
    d->removeTween(s.get(), to({{"x", 5}}));
    frame(100);
    EXPECT_DOUBLE_EQ(s->x(), 5);
    EXPECT_DOUBLE_EQ(s->y(), 40);
    frames(10, 100);
    EXPECT_DOUBLE_EQ(s->x(), 5);
    EXPECT_DOUBLE_EQ(s->y(), 100);
}
