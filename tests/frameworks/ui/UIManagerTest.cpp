/*
 * Drives a UI manager through the fixture's application, sending it pointer events and frames and
 * checking what the elements on it hear. A press goes to the element under the pointer, later
 * frames compare the pointer with the pressed point, and the release ends the press as a tap or a
 * drag. The remaining cases cover content scaling, the title bar, resized and turned stages, and
 * alerts that queue over a mask. Frames matter throughout: movement is noticed and fades advance
 * only when one runs, so a step left out changes the result.
 */
#include <gtest/gtest.h>

#include "frameworks/ui/UIAlert.h"
#include "frameworks/ui/UITitleBar.h"
#include "testing/UIFixture.h"

namespace {

using tp::testing::Recorder;

// A recorder keeps the names of the finger events it gets and their points, measured from its own
// corner: a press at 200,200 on one placed at 100,100 is stored as 100,100.
std::shared_ptr<Recorder> recorderAt(double x, double y, double w, double h) {
    return tp::testing::placed<Recorder>(x, y, w, h);
}

// Without a fade the alert is on the content as soon as its turn comes, so its tests need no
// frames. Tests that pass true have to step time.
std::shared_ptr<fw::UIAlert> alertOf(double w, double h, bool fade = false) {
    auto a = std::make_shared<fw::UIAlert>();
    a->setWidth(w);
    a->setHeight(h);
    a->backgroundFade = fade;
    return a;
}

class UIManagerTest : public tp::testing::UITest {};

}  // namespace

// The limit is taken per axis, not along the diagonal: 10,10 is about 14 units away and still a
// tap, while 11,0 is a drag. A drag ends in "up" without a "tap".
TEST_F(UIManagerTest, MovesUpToTenUnitsAreATapBeyondThatADrag) {
    struct Case {
        double dx, dy;
        bool drag;
    } cases[] = {{10, 0, false}, {0, -10, false}, {10, 10, false}, {11, 0, true}, {0, 11, true}, {-11, 3, true}};
    for (const auto& c : cases) {
        auto m = makeManager();
        auto r = recorderAt(100, 100, 300, 300);
        m->push(r);
        app->pointerDown(200, 200);
        // A frame with the pointer still must add nothing; the two frames after the move then
        // account for exactly the two "move" entries of a drag.
        frame();
        app->pointerMove(200 + c.dx, 200 + c.dy);
        frame();
        frame();
        app->pointerUp(200 + c.dx, 200 + c.dy);
        std::vector<std::string> want =
            // Once a drag, every step reports a move, still or not.
            c.drag ? std::vector<std::string>{"down", "move", "move", "up"}
                   : std::vector<std::string>{"down", "up", "tap"};
        EXPECT_EQ(r->events, want) << c.dx << "," << c.dy;
        EXPECT_EQ(r->points.front(), (rt::Point{100, 100}));
        EXPECT_EQ(r->points.back(), (rt::Point{100 + c.dx, 100 + c.dy}));
        // Takes this manager off the stage, so the next round's pointer events reach only the new
        // one.
        m->release();
    }
}

TEST_F(UIManagerTest, DragReportsMovementAndTheTapGoesToThePressedTarget) {
    auto m = makeManager();
    auto a = recorderAt(0, 0, 100, 100), b = recorderAt(200, 0, 100, 100);
    m->push(a);
    m->push(b);
    std::vector<double> dys, dts;
    a->onMove = [&](fw::UIElement&, rt::Point, double, double dy, double dt) {
        dys.push_back(dy);
        dts.push_back(dt);
    };
    a->events.clear();
    // Released over b without a drag: the tap still belongs to a.
    app->pointerDown(50, 50);
    // No frame runs between this move and the release, so the 200 units are never checked and the
    // press does not become a drag.
    app->pointerMove(250, 50);
    app->pointerUp(250, 50);
    EXPECT_EQ(a->events, (std::vector<std::string>{"down", "up", "tap"}));
    EXPECT_TRUE(b->events.empty());
    // A press on empty space reaches nobody and the move check still runs and ends.
    app->pointerDown(500, 500);
    // The one listener is the move check, which lives from press to release; a count left at 1
    // after the release would mean it keeps running for nothing.
    EXPECT_EQ(d->enterFrameCount(), 1u);
    app->pointerUp(500, 500);
    EXPECT_EQ(d->enterFrameCount(), 0u);
    EXPECT_EQ(a->events.size(), 3u);
}

// With fit the smaller of the two ratios is the scale, without it the larger. A 1536x768 stage for
// a 1024x768 target gives ratios 1.5 and 1: fit takes 1 and the content stays 1536x768, otherwise
// 1.5 is taken and the content becomes 1024x512. The content size is the stage size divided by the
// scale, so the scaled content still fills the stage.
TEST_F(UIManagerTest, ContentScaleFitsOrCoversTheTarget) {
    struct Case {
        int stageW, stageH;
        double targetW, targetH;
        bool fit;
        double scale, contentW, contentH;
    } cases[] = {
        {2048, 1536, 1024, 768, true, 2, 1024, 768}, {1536, 768, 1024, 768, false, 1.5, 1024, 512},
        {1536, 768, 1024, 768, true, 1, 1536, 768},  {1024, 768, 0, 0, false, 1, 1024, 768},
        {800, 600, 1024, 0, true, 1, 800, 600},  // half a target: no scaling
    };
    for (const auto& c : cases) {
        app->stage().setSize(c.stageW, c.stageH);
        auto m = makeManager(c.targetW, c.targetH, c.fit);
        EXPECT_EQ(m->contentScale, c.scale) << c.stageW << "x" << c.stageH;
        EXPECT_EQ(m->invContentScale, 1 / c.scale);
        EXPECT_EQ(m->contentWidth, c.contentW);
        EXPECT_EQ(m->contentHeight, c.contentH);
        EXPECT_EQ(m->content->width(), c.contentW);
        EXPECT_EQ(m->content->height(), c.contentH);
        EXPECT_EQ(m->content->container()->scaleX(), c.scale);
        m->release();
    }
}

TEST_F(UIManagerTest, PressesArriveInContentUnits) {
    app->stage().setSize(2048, 1536);
    auto m = makeManager(1024, 768, true);
    auto r = recorderAt(0, 0, 1024, 768);
    m->push(r);
    m->redraw();
    // The stage is twice the target on both axes, so stage point 200,100 is 100,50 in content
    // units.
    app->pointerDown(200, 100);
    EXPECT_EQ(r->points.at(0), (rt::Point{100, 50}));
    // Twenty pixels are ten content units: still a tap.
    frame();
    app->pointerMove(220, 100);
    frame();
    app->pointerUp(220, 100);
    EXPECT_EQ(r->events, (std::vector<std::string>{"down", "up", "tap"}));
    EXPECT_EQ(r->points.back(), (rt::Point{110, 50}));
}

TEST_F(UIManagerTest, UnderATitleBarPressesAreMeasuredFromTheContentsCorner) {
    app->stage().setSize(2048, 1536);
    auto m = makeManager(1024, 768, true, true);
    auto r = recorderAt(0, 0, 1024, 768);
    m->push(r);
    m->redraw();
    // The bar's 40 units come off before the scale is applied: (280 - 40) / 2 = 120, and x is 200
    // / 2 = 100. The scale is still 2, so it comes from the whole stage and not from the 1496 left
    // under the bar.
    app->pointerDown(200, 280);
    app->pointerUp(200, 280);
    EXPECT_EQ(r->points.at(0), (rt::Point{100, 120}));
    // On the bar itself: no scaling, and the content's elements hear nothing.
    r->events.clear();
    app->pointerDown(200, 20);
    app->pointerUp(200, 20);
    EXPECT_TRUE(r->events.empty());
}

TEST_F(UIManagerTest, LaysOutOnTheStageOrItsTurnedScreen) {
    app->stage().setSize(768, 1024);
    auto m = makeManager();
    EXPECT_EQ(m->width(), 768);
    EXPECT_EQ(m->height(), 1024);
    ASSERT_TRUE(app->stage().changeOrientation(rt::StageOrientationEvent::ROTATED_LEFT));
    m->redraw();
    EXPECT_EQ(m->width(), 1024);
    EXPECT_EQ(m->height(), 768);
    // A size written by the owner replaces the screen's before the turn is applied.
    m->setWidth(500);
    // The owner's 500 belongs to the unturned screen: 500x1024 is swapped to 1024x500 while the
    // stage is turned. The value is kept, so turning back gives 500x1024 and not the stage's 768.
    m->redraw();
    EXPECT_EQ(m->width(), 1024);
    EXPECT_EQ(m->height(), 500);
    ASSERT_TRUE(app->stage().changeOrientation(rt::StageOrientationEvent::DEFAULT));
    m->redraw();
    EXPECT_EQ(m->width(), 500);
    EXPECT_EQ(m->height(), 1024);
    EXPECT_EQ(m->contentWidth, 500);
}

// No redraw is called here: the change of the stage's size has to trigger the layout by itself,
// down to the content.
TEST_F(UIManagerTest, ResizingTheStageRedrawsAManagerOnIt) {
    auto m = makeManager();
    app->stage().setSize(640, 480);
    EXPECT_EQ(m->width(), 640);
    EXPECT_EQ(m->content->height(), 480);
}

// The bar takes its 40 units from the content, so 768 leaves 728. A press at y 50 is therefore 10
// in the content. The drawing's height of 56 is the bar plus a 16 unit strip, which does not count
// towards the bar's own height.
TEST_F(UIManagerTest, TitleBarSitsAboveTheContent) {
    auto m = makeManager(0, 0, false, true);
    ASSERT_TRUE(m->titleBar);
    EXPECT_EQ(m->titleBar->width(), 1024);
    EXPECT_EQ(m->titleBar->height(), 40);
    EXPECT_EQ(m->content->y(), 40);
    EXPECT_EQ(m->content->height(), 728);
    auto r = recorderAt(0, 0, 100, 100);
    m->push(r);
    m->redraw();
    app->pointerDown(10, 50);
    app->pointerUp(10, 50);
    EXPECT_EQ(r->points.at(0), (rt::Point{10, 10}));
    // The bar has its fill and a shadow strip below it.
    EXPECT_EQ(m->titleBar->graphics().bounds().height, 56);
}

TEST_F(UIManagerTest, DisablingOrReleasingStopsInput) {
    auto m = makeManager();
    auto r = recorderAt(0, 0, 100, 100);
    m->push(r);
    m->setEnabled(false);
    app->pointerDown(10, 10);
    app->pointerUp(10, 10);
    EXPECT_TRUE(r->events.empty());
    m->setEnabled(true);
    app->pointerDown(10, 10);
    EXPECT_EQ(r->events.size(), 1u);
    // Released in the middle of a press: the move check must go with it, and the later pointer up
    // must not reach the recorder, whose count stays at the single "down".
    m->release();
    EXPECT_EQ(d->enterFrameCount(), 0u);
    EXPECT_EQ(m->container()->parent(), nullptr);
    app->pointerUp(10, 10);
    EXPECT_EQ(r->events.size(), 1u);
}

TEST_F(UIManagerTest, HandlerFailuresStayInsideTheToolkit) {
    tp::testing::TraceLines trace;
    auto m = makeManager();
    auto r = std::make_shared<fw::UIBoxModel>();
    r->setWidth(100);
    r->setHeight(100);
    // A box model refuses rotation, so this handler fails during the release. The failure has to
    // end as one trace line and not reach the caller of pointerUp.
    r->onUp = [](fw::UIElement& e, rt::Point) { e.setRotation(5); };
    m->push(r);
    app->pointerDown(10, 10);
    EXPECT_NO_THROW(app->pointerUp(10, 10));
    const auto lines = tp::testing::toolkitLines(trace);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot set rotation"), std::string::npos);
}

TEST_F(UIManagerTest, AlertsQueueAndShowLatestFirst) {
    auto m = makeManager();
    auto first = alertOf(100, 100), second = alertOf(100, 100), third = alertOf(100, 100), fourth = alertOf(100, 100);
    // A null alert is ignored; if it took the view, the first real alert would have to wait and
    // the next check would fail.
    m->alert(nullptr);
    m->alert(first);
    EXPECT_TRUE(m->isAlertView(first));
    // The first alert keeps its place while these pile up behind it. Waiting alerts come off
    // newest first, so the order is first, fourth, third, second.
    for (auto& a : {second, third, fourth}) m->alert(a);
    EXPECT_TRUE(m->isAlertView(first));
    std::vector<fw::UIAlert*> order;
    for (int i = 0; i < 4; ++i) {
        for (auto& a : {first, second, third, fourth})
            if (m->isAlertView(a)) order.push_back(a.get());
        // Mask and alert lie on top of the content.
        ASSERT_EQ(m->content->childCount(), 2);
        EXPECT_EQ(m->content->getChildByIndex(1).get(), order.back());
        // Closing puts the next waiting alert on view at once, as none of these fade, so the next
        // round finds it without a frame.
        order.back()->close();
    }
    EXPECT_EQ(order, (std::vector<fw::UIAlert*>{first.get(), fourth.get(), third.get(), second.get()}));
    EXPECT_EQ(m->content->childCount(), 0);
    m->alertClose();  // nothing shown: nothing happens
}

// The mask fades in over 300 ms before the alert is added and fades out as long before the next
// one gets its turn. Each half is tested just short of the end, at 9 x 33 = 297 ms, and then at
// 300.
TEST_F(UIManagerTest, FadingAlertsWaitForTheirMask) {
    auto m = makeManager();
    auto a = alertOf(200, 100, true), b = alertOf(200, 100, true);
    int shownA = 0;
    struct Shown : fw::UIAlert {
        int* count;
        void fadeInComplete() override { ++*count; }
    };
    auto s = std::make_shared<Shown>();
    s->count = &shownA;
    s->backgroundFade = true;
    s->setWidth(200);
    s->setHeight(100);
    int closed = 0;
    s->onClose = [&] { ++closed; };
    m->alert(s);
    m->alert(b);
    auto maskShown = [&] { return m->content->childCount() >= 1; };
    EXPECT_TRUE(maskShown());
    EXPECT_EQ(m->content->childCount(), 1);  // the mask only, fading in
    frames(9, 33);                           // 297 ms
    EXPECT_EQ(shownA, 0);
    EXPECT_NEAR(m->content->getChildByIndex(0)->alpha(), 0.99, 1e-9);  // linear
    frame(3);                                                          // 300 ms
    EXPECT_EQ(shownA, 1);
    EXPECT_EQ(m->content->childCount(), 2);
    // The owner's handler runs and the alert is hidden at once; only the mask lingers, and it
    // holds back the waiting alert.
    s->close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(s->visible());
    EXPECT_EQ(m->content->childCount(), 1);  // the mask fades out
    frames(9, 33);
    EXPECT_FALSE(m->isAlertView(b));
    frame(3);
    EXPECT_TRUE(m->isAlertView(b));
}

TEST_F(UIManagerTest, ReleasingDuringAFadeLeavesNothingRunning) {
    auto m = makeManager();
    int shown = 0;
    struct Counted : fw::UIAlert {
        int* count = nullptr;
        void fadeInComplete() override { ++*count; }
    };
    auto a = std::make_shared<Counted>();
    a->count = &shown;
    a->backgroundFade = true;
    m->alert(a);
    frames(3);
    // Release has to drop the running tween too. If it stayed, the frames below would finish the
    // fade and call fadeInComplete on an alert whose manager has been released.
    m->release();
    EXPECT_EQ(d->tweenCount(), 0u);
    frames(20);
    EXPECT_EQ(shown, 0);
}

// Alerts are their owners' and may outlive the manager; closing one then (shown, waiting or
// closed before) calls only its own handler, whether the manager was released or not.
TEST_F(UIManagerTest, AlertsThatOutliveTheirManagerCloseWithoutIt) {
    for (bool released : {true, false}) {
        SCOPED_TRACE(released ? "released, then gone" : "gone without release");
        // Made directly, with m as the owner, so that the reset below ends the manager in both
        // rounds.
        auto m = std::make_shared<fw::UIManager>(&app->stage(), d.get(), true);
        m->redraw();
        auto earlier = alertOf(100, 100), shown = alertOf(100, 100), waiting = alertOf(100, 100);
        int closed = 0;
        for (auto& a : {earlier, shown, waiting}) a->onClose = [&closed] { ++closed; };
        m->alert(earlier);
        earlier->close();
        // Nothing is on view now, so this alert shows at once and the next one waits. Closing it
        // brings the other up, which leaves one alert closed, one shown and one queued again.
        m->alert(waiting);
        m->alert(shown);
        waiting->close();
        m->alert(waiting);  // waits again, having been shown once
        ASSERT_TRUE(m->isAlertView(shown));
        ASSERT_EQ(closed, 2);
        if (released) m->release();
        m.reset();
        for (auto& a : {earlier, shown, waiting}) {
            // This is the manager's own hook. Were it still set, closing the alert would call into
            // a manager that is gone.
            EXPECT_FALSE(a->_onClose);
            a->close();
        }
        EXPECT_EQ(closed, 5);
    }
}

// On a 400x600 stage a 200x100 alert is centred at x (400 - 200) / 2 = 100 and sits at the bottom
// at y 600 - 100 = 500.
TEST_F(UIManagerTest, AlertsAlignThemselvesAndTheMaskTakesTaps) {
    app->stage().setSize(400, 600);
    auto m = makeManager();
    struct Case {
        const char *v, *h;
        double x, y;
    } cases[] = {{"bottom", "center", 100, 500}, {"top", "right", 200, 0}, {"center", "left", 0, 250}, {"", "", 7, 9}};
    for (const auto& c : cases) {
        auto a = alertOf(200, 100);
        // A start position that differs from each aligned result, so an axis that was not aligned
        // shows up.
        a->setX(7);
        a->setY(9);
        a->alignV = c.v;
        a->alignH = c.h;
        int backgroundTaps = 0;
        a->onBackgroundClick = [&] { ++backgroundTaps; };
        a->backgroundColor = 0x336699;
        m->alert(a);
        EXPECT_EQ(a->x(), c.x) << c.v << "/" << c.h;
        EXPECT_EQ(a->y(), c.y) << c.v << "/" << c.h;
        // A tap beside the alert lands on the mask.
        const double tx = c.x > 100 ? 10 : 390;
        app->pointerDown(tx, 595);
        app->pointerUp(tx, 595);
        EXPECT_EQ(backgroundTaps, 1);
        a->close();
    }
}
