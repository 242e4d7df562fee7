/*
 * Builds small trees of elements, lays them out with redraw and checks the geometry, then sends
 * finger calls to the parent and looks at which element receives them. Anchors, sizes and
 * positions meet in redraw, so the tests set them and push the children first. Data records are
 * applied through setData, with traced lines as evidence of rejected keys. Each element also owns
 * a display container, and several tests check that tree, whose order can differ from the order of
 * the children.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UIContent.h"
#include "frameworks/ui/UIError.h"
#include "frameworks/ui/UIStyleRect.h"
#include "testing/DispatcherFixture.h"
#include "testing/UIFixture.h"

namespace {

using fw::UIElement;
using fw::UIStyleRect;
// Marks an anchor as not set. NaN is unequal to itself, so a check for it needs std::isnan, not
// EXPECT_EQ.
constexpr double NaN = UIStyleRect::UNSET;

// A parent of a given size on a display, so that its children lay themselves out.
std::shared_ptr<UIElement> parentOf(double w, double h) {
    // Static, so the sprite outlives the call. A local one could be gone on return and leave the
    // new container without a display parent.
    static rt::SpritePtr stand = rt::Sprite::create();
    auto p = std::make_shared<UIElement>();
    stand->addChild(p->container());
    p->setWidth(w);
    p->setHeight(h);
    return p;
}

std::shared_ptr<UIElement> box(double x, double y, double w, double h) { return tp::testing::placed(x, y, w, h); }

}  // namespace

// One value goes to all four sides. Otherwise values fill top, right, bottom and left in turn and
// missing ones are 0, so {1, 2} gives bottom 0 and left 0, not the repeated pairs known from CSS.
TEST(UIStyleRect, ListsGiveTopRightBottomLeft) {
    struct Case {
        std::vector<double> values;
        double top, right, bottom, left;
    } cases[] = {
        {{}, 0, 0, 0, 0}, {{7}, 7, 7, 7, 7}, {{1, 2}, 1, 2, 0, 0}, {{1, 2, 3}, 1, 2, 3, 0}, {{1, 2, 3, 4}, 1, 2, 3, 4},
    };
    for (const auto& c : cases) {
        UIStyleRect r(c.values);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, c.bottom);
        EXPECT_EQ(r.left, c.left);
    }
    UIStyleRect r{5};
    EXPECT_EQ(r.left, 5);
    r.update(1, 2, 3, 4);
    UIStyleRect copy;
    copy.copyFrom(r);
    EXPECT_EQ(copy.left, 4);
    EXPECT_EQ(copy.top, 1);
}

TEST(UIElement, AnchorsLayOutAgainstTheParent) {
    // With both anchors the width follows from the parent: 300 - 10 - 10 = 280. With the right one
    // alone the width is kept and x is worked out: 300 - 10 - 50 = 240.
    struct Case {
        double left, right, width, startX;
        double wantX, wantWidth;
    } cases[] = {
        {10, 10, 0, 0, 10, 280},     // both edges: stretched
        {NaN, 10, 50, 0, 240, 50},   // right only: pinned to the right
        {10, NaN, 50, 0, 10, 50},    // left only
        {NaN, NaN, 50, 33, 33, 50},  // neither: left alone
    };
    for (const auto& c : cases) {
        auto parent = parentOf(300, 200);
        auto child = box(c.startX, 0, c.width, 20);
        child->anchor.left = c.left;
        child->anchor.right = c.right;
        parent->push(child);
        // The child takes its place when the parent is redrawn, so anchors and push have to come
        // before this.
        parent->redraw();
        EXPECT_EQ(child->x(), c.wantX) << c.left << "/" << c.right;
        EXPECT_EQ(child->width(), c.wantWidth) << c.left << "/" << c.right;
        EXPECT_EQ(child->container()->x(), c.wantX);
    }
    // The vertical axis works alike, and center() puts a box in the middle.
    auto parent = parentOf(300, 200);
    auto child = box(0, 0, 100, 50);
    // Top stays unset, so the height is kept and y becomes 200 - 20 - 50 = 130.
    child->anchor.bottom = 20;
    parent->push(child);
    parent->redraw();
    EXPECT_EQ(child->y(), 130);
    // Takes effect without another redraw: x is (300 - 100) / 2 = 100 and y is (200 - 50) / 2 =
    // 75.
    child->center();
    EXPECT_EQ(child->x(), 100);
    EXPECT_EQ(child->y(), 75);
}

TEST(UIElement, InvisibleElementsDoNotLayOut) {
    auto parent = parentOf(300, 200);
    auto child = std::make_shared<UIElement>();  // anchors 0: fills the parent
    auto grandchild = std::make_shared<UIElement>();
    child->push(grandchild);
    parent->push(child);
    child->setVisible(false);
    parent->redraw();
    // A size that was neither set nor laid out is NaN, which shows that the redraw passed over the
    // child and everything below it.
    EXPECT_TRUE(std::isnan(child->width()));
    EXPECT_TRUE(std::isnan(grandchild->width()));
    child->setVisible(true);
    // The second redraw lays out both levels: the child takes the parent's size and hands it on to
    // the grandchild.
    parent->redraw();
    EXPECT_EQ(child->width(), 300);
    EXPECT_EQ(grandchild->height(), 200);
}

TEST(UIElement, FingerGoesToTheTopmostEnabledChild) {
    auto parent = parentOf(300, 200);
    auto below = std::make_shared<tp::testing::Recorder>();
    auto above = std::make_shared<tp::testing::Recorder>();
    for (auto& r : {below, above}) {
        // Anchors start at 0, which would stretch the recorder over the parent. Unset, they let
        // the 100 × 100 size and the x below stand.
        r->anchor.updateAll(NaN);
        r->setWidth(100);
        r->setHeight(100);
        parent->push(r);
    }
    // The upper element now covers x 50 to 150 and the lower one 0 to 100, so they overlap from 50
    // to 100.
    above->setX(50);
    // Overlap: the later child wins.
    parent->fingerDown({60, 10});
    EXPECT_EQ(above->events, std::vector<std::string>{"down"});
    // Points arrive in the element's own coordinates: 60 - 50 = 10.
    EXPECT_EQ(above->points[0], (rt::Point{10, 10}));
    EXPECT_TRUE(below->events.empty());
    // Disabled: passed over, the one below is hit; the tap follows the press.
    above->setEnabled(false);
    parent->fingerDown({60, 10});
    parent->fingerTap({60, 12});
    EXPECT_EQ(below->events, (std::vector<std::string>{"down", "tap"}));
    EXPECT_EQ(below->points[1], (rt::Point{60, 12}));
    // Exactly on the right and bottom edges still hits.
    above->setEnabled(true);
    EXPECT_EQ(parent->getElementAt({150, 100}), above);
    // The right edge is 50 + 100 = 150 and counts as inside. Just past it there is nothing, as the
    // lower element ends at 100.
    EXPECT_EQ(parent->getElementAt({150.01, 100}), nullptr);
    EXPECT_EQ(parent->getElementAt({50, 0}), above);
}

TEST(UIElement, FingerOnNoChildCallsOwnHandlers) {
    auto parent = parentOf(300, 200);
    // Covers the top-left corner alone, so a press at (100, 100) misses it while (5, 5) would hit
    // it.
    auto child = box(0, 0, 10, 10);
    parent->push(child);
    std::vector<std::string> calls;
    parent->onDown = [&](UIElement& e, rt::Point p) {
        EXPECT_EQ(&e, parent.get());
        calls.push_back("down " + std::to_string(int(p.x)));
    };
    parent->onTap = [&](UIElement&, rt::Point p) { calls.push_back("tap " + std::to_string(int(p.x))); };
    parent->onUp = [&](UIElement&, rt::Point) { calls.push_back("up"); };
    parent->fingerDown({100, 100});
    parent->fingerUp({101, 100});
    parent->fingerTap({101, 100});
    EXPECT_EQ(calls, (std::vector<std::string>{"down 100", "up", "tap 101"}));
    // A child that does not pass input keeps it for itself.
    parent->passInputToChild = false;
    calls.clear();
    // The point lies within the child, yet the parent's own handler gets it because passing input
    // on is switched off.
    parent->fingerDown({5, 5});
    EXPECT_EQ(calls, std::vector<std::string>{"down 5"});
}

TEST(UIElement, TreeOperations) {
    auto parent = std::make_shared<UIElement>();
    // Taking from an empty element gives null and is no error.
    EXPECT_EQ(parent->shift(), nullptr);
    EXPECT_EQ(parent->pop(), nullptr);
    // The children become [a], then [b, a], then [b, c, a].
    auto a = std::make_shared<UIElement>(), b = std::make_shared<UIElement>(), c = std::make_shared<UIElement>();
    parent->push(a);
    parent->unshift(b);
    parent->insert(c, 1);
    ASSERT_EQ(parent->childCount(), 3);
    EXPECT_EQ(parent->getChildByIndex(0), b);
    EXPECT_EQ(parent->getChildByIndex(1), c);
    EXPECT_EQ(parent->getChildByIndex(2), a);
    // An index past the end or below 0 gives null.
    EXPECT_EQ(parent->getChildByIndex(3), nullptr);
    EXPECT_EQ(parent->getChildByIndex(-1), nullptr);
    EXPECT_EQ(a->parentElem, parent.get());
    // The display follows: push and unshift on top, insert at its position.
    auto& kids = parent->container()->children();
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0], a->container());
    EXPECT_EQ(kids[1], c->container());
    EXPECT_EQ(kids[2], b->container());

    EXPECT_EQ(parent->pop(), a);
    // Removal clears both links, the element's parent and the container's place on the display.
    EXPECT_EQ(a->parentElem, nullptr);
    EXPECT_EQ(a->container()->parent(), nullptr);
    EXPECT_EQ(parent->shift(), b);
    parent->remove(a);  // not a child: nothing
    EXPECT_EQ(parent->childCount(), 1);
    parent->remove(c);
    EXPECT_EQ(parent->childCount(), 0);

    parent->push(a);
    // Release drops the children from the parent; the test's own pointer still keeps the element
    // alive.
    parent->release();
    EXPECT_EQ(parent->childCount(), 0);
}

TEST(UIElement, ScalingAndTurningFailExceptForContent) {
    UIElement e;
    EXPECT_EQ(e.scaleX(), 1);
    struct Case {
        // A pointer to the setter lets one loop cover all three, each with its own message.
        void (UIElement::*write)(double);
        const char* message;
    } cases[] = {
        {&UIElement::setScaleX, "Cannot set scaleX on a UIElement. It will break everything :("},
        {&UIElement::setScaleY, "Cannot set scaleY on a UIElement. It will break everything :("},
        {&UIElement::setRotation, "Cannot set rotation on a UIElement. It will break everything :("},
    };
    for (const auto& c : cases) {
        try {
            (e.*c.write)(2);
            // Does not end the test, so the remaining setters are still tried.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const fw::UIError& err) {
            EXPECT_STREQ(err.what(), c.message);
        }
    }
    // Content overrides the refusal and passes the scale on to its container.
    fw::UIContent content;
    content.setScaleX(2);
    content.setScaleY(3);
    EXPECT_EQ(content.scaleX(), 2);
    EXPECT_EQ(content.container()->scaleY(), 3);
}

TEST(UIElement, DataRecordSetsFieldsAndReportsBadKeys) {
    tp::testing::TraceLines trace;
    auto e = std::make_shared<fw::UIBoxModel>();
    int taps = 0;
    // "anchor" sets all four sides and "anchorTop" then replaces the top one, giving 40, 0, 0, 0.
    // A negative radius is stored as 0.
    e->setData({{"anchor", 0},
                {"anchorTop", 40},
                {"x", 5},
                {"width", 120},
                {"index", 3},
                {"color", 0x123456},
                {"useGradient", true},
                {"radius", -5},
                {"borderWidth", 2},
                {"onTap", [&](UIElement&, rt::Point) { ++taps; }}});
    EXPECT_EQ(e->anchor.top, 40);
    EXPECT_EQ(e->anchor.left, 0);
    EXPECT_EQ(e->anchor.right, 0);
    EXPECT_EQ(e->anchor.bottom, 0);
    EXPECT_EQ(e->x(), 5);
    EXPECT_EQ(e->width(), 120);
    EXPECT_EQ(e->index, 3);
    EXPECT_EQ(e->color, 0x123456);
    EXPECT_TRUE(e->useGradient);
    EXPECT_EQ(e->radius(), 0);
    EXPECT_EQ(e->border.width, 2);
    e->fingerTap({0, 0});
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(tp::testing::toolkitLines(trace).empty());

    // Unknown keys and values of the wrong kind: one line each, the rest still applies.
    e->setData({{"colour", 0xFF0000},
                {"width", "wide"},
                {"onTap", 3},
                {"height", 30},
                {"x", nullptr},
                {"transparency", rt::Value()}});
    EXPECT_EQ(e->width(), 120);
    EXPECT_EQ(e->height(), 30);
    EXPECT_EQ(e->x(), 5);
    EXPECT_EQ(e->transparency, 1);
    e->fingerTap({0, 0});
    // The refused value 3 leaves the earlier handler in place, so this tap is counted too.
    EXPECT_EQ(taps, 2);
    const auto lines = tp::testing::toolkitLines(trace);
    ASSERT_EQ(lines.size(), 3u);
    // Values of the wrong kind are reported first and unknown keys after them, although "colour"
    // stands first in the record.
    EXPECT_NE(lines[0].find("\"width\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"onTap\""), std::string::npos);
    EXPECT_NE(lines[2].find("unknown key \"colour\""), std::string::npos);
}

TEST(UIElement, DataFromAStoredRecord) {
    tp::testing::TraceLines trace;
    // An empty stored value behaves like a missing key, so the colour keeps its default.
    const rt::Value stored = rt::Value::record({{"x", 12}, {"useGradient", true}, {"color", rt::Value()}});
    fw::UIBoxModel b;
    b.setData(fw::UIData::fromRecord(stored));
    EXPECT_EQ(b.x(), 12);
    EXPECT_TRUE(b.useGradient);
    EXPECT_EQ(b.color, fw::UIBoxModel::DEFAULT_COLOR);
    EXPECT_TRUE(tp::testing::toolkitLines(trace).empty());
    // A value that is no record gives empty data instead of an error.
    EXPECT_EQ(fw::UIData::fromRecord(rt::Value(3)).size(), 0u);
}

TEST(UIBoxModel, PaintsFillsBordersAndCorners) {
    auto parent = parentOf(300, 200);
    auto b = std::make_shared<fw::UIBoxModel>();
    auto child = std::make_shared<fw::UIBoxModel>();
    // Top and left are set, right and bottom are not, so the child keeps its 20 × 20 size at (10,
    // 10).
    child->anchor.update(10, NaN, NaN, 10);
    child->setWidth(20);
    child->setHeight(20);
    b->push(child);
    parent->push(b);

    // Transparency 0: nothing of its own, children still drawn.
    b->transparency = 0;
    parent->redraw();
    // Transparency 0 skips the box's own painting but not the layout and painting of its child.
    EXPECT_TRUE(b->graphics().empty());
    EXPECT_FALSE(child->graphics().empty());
    EXPECT_EQ(child->x(), 10);

    // Radius below 0 is square: the very corner is filled.
    b->transparency = 1;
    b->setRadius(-5);
    b->redraw();
    EXPECT_TRUE(b->graphics().hitTest(0.5, 0.5));
    b->setRadius(20);
    b->redraw();
    // A corner arc of radius 20 has its centre at (20, 20). The point (1, 1) is about 26.9 away
    // from it and so outside the fill.
    EXPECT_FALSE(b->graphics().hitTest(1, 1));
    EXPECT_TRUE(b->graphics().hitTest(150, 100));
    // A border adds half its width around the box.
    b->border.update(4, 0xFF0000);
    b->redraw();
    // Half of 4 lies outside on the left and on the right: 300 + 2 + 2 = 304.
    EXPECT_EQ(b->graphics().bounds().width, 304);
}
