#include <gtest/gtest.h>

#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "testing/Boxes.h"

using namespace rt;
using tp::testing::box;

namespace {

void expectRect(const Rectangle& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 1e-6);
    EXPECT_NEAR(r.y, y, 1e-6);
    EXPECT_NEAR(r.width, w, 1e-6);
    EXPECT_NEAR(r.height, h, 1e-6);
}

}  // namespace

TEST(GraphicsBounds, ShapesStrokesAndCurves) {
    Graphics g;
    EXPECT_TRUE(g.bounds().isEmpty());
    g.lineStyle(4, 0);
    g.drawRect(10, 20, 30, 40);
    expectRect(g.bounds(), 8, 18, 34, 44);  // half the stroke outside
    expectRect(g.edgeBounds(), 10, 20, 30, 40);
    g.clear();
    g.beginFill(0);
    g.drawCircle(50, 50, 10);
    expectRect(g.bounds(), 40, 40, 20, 20);
    g.clear();
    g.drawEllipse(0, 0, 30, 10);
    g.drawRoundRect(-5, -5, 10, 10, 4);
    expectRect(g.bounds(), -5, -5, 35, 15);
    g.clear();
    // The curve's extreme (y = 50 at t = 0.5), not its control point (y = 100).
    g.moveTo(0, 0);
    g.curveTo(50, 100, 100, 0);
    expectRect(g.bounds(), 0, 0, 100, 50);
    g.clear();
    g.moveTo(5, 5);  // a move alone draws nothing
    EXPECT_TRUE(g.bounds().isEmpty());
}

TEST(DisplayBounds, AnySpaceChildrenAndMasks) {
    auto stage = Stage::create();
    auto parent = box(100, 100, 10, 10);
    auto child = box(20, 0, 10, 10);
    child->setScaleX(2);
    parent->addChild(child);
    stage->addChild(parent);
    expectRect(parent->getBounds(parent.get()), 0, 0, 40, 10);
    expectRect(parent->getBounds(nullptr), 100, 100, 40, 10);
    expectRect(child->getBounds(child.get()), 0, 0, 10, 10);
    expectRect(child->getBounds(parent.get()), 20, 0, 20, 10);
    parent->setRotation(90);
    expectRect(child->getBounds(stage.get()), 90, 120, 10, 20);
    parent->setRotation(0);

    // Hidden children still count; a mask clips.
    child->setVisible(false);
    expectRect(parent->getBounds(parent.get()), 0, 0, 40, 10);
    auto mask = box(0, 0, 15, 5);
    parent->addChild(mask);
    child->setMask(mask);
    expectRect(child->getBounds(parent.get()), 20, 0, 0, 0);  // entirely outside the mask
    mask->setScaleX(2);
    expectRect(child->getBounds(parent.get()), 20, 0, 10, 5);
    // The mask no longer counts as a picture of its own.
    expectRect(parent->getBounds(parent.get()), 0, 0, 30, 10);
}

TEST(HitTest, PointOnShapeVersusBounds) {
    auto stage = Stage::create();
    auto ring = Sprite::create();
    ring->graphics().beginFill(0);
    ring->graphics().drawCircle(50, 50, 50);
    ring->graphics().drawCircle(50, 50, 20);  // even-odd: a hole
    ring->graphics().endFill();
    stage->addChild(ring);
    struct Case {
        double x, y;
        bool bounds, shape;
    } cases[] = {{50, 50, true, false}, {10, 50, true, true}, {3, 3, true, false}, {120, 50, false, false}};
    for (auto c : cases) {
        EXPECT_EQ(ring->hitTestPoint(c.x, c.y, false), c.bounds) << c.x << "," << c.y;
        EXPECT_EQ(ring->hitTestPoint(c.x, c.y, true), c.shape) << c.x << "," << c.y;
    }
    // A stroke is hit too, a bare line only on its width.
    auto line = Sprite::create();
    line->graphics().lineStyle(6, 0);
    line->graphics().moveTo(0, 200);
    line->graphics().lineTo(100, 200);
    stage->addChild(line);
    EXPECT_TRUE(line->hitTestPoint(50, 202, true));
    EXPECT_FALSE(line->hitTestPoint(50, 205, true));
}

TEST(HitTest, PointerTargetsFrontMostAndRespectsFlags) {
    auto stage = Stage::create();
    auto back = box(0, 0, 100, 100, "back");
    auto front = box(50, 50, 100, 100, "front");
    stage->addChild(back);
    stage->addChild(front);
    auto at = [&](double x, double y) {
        DisplayObject* t = stage->pointerTargetAt({x, y});
        return t ? t->name() : std::string("-");
    };
    EXPECT_EQ(at(75, 75), "front");
    EXPECT_EQ(at(25, 25), "back");
    EXPECT_EQ(at(300, 300), "-");

    front->setVisible(false);
    EXPECT_EQ(at(75, 75), "back");
    front->setVisible(true);
    front->setMouseEnabled(false);  // lets the pointer through
    EXPECT_EQ(at(75, 75), "back");
    front->setMouseEnabled(true);

    // A shape targets its container; mouseChildren off makes the container the target.
    auto button = box(200, 0, 50, 50, "button");
    auto face = Shape::create();
    face->graphics().beginFill(0);
    face->graphics().drawRect(0, 0, 80, 20);
    button->addChild(face);
    auto label = box(0, 30, 10, 10, "label");
    button->addChild(label);
    stage->addChild(button);
    EXPECT_EQ(at(270, 10), "button");  // on the shape, beyond the button's own drawing
    EXPECT_EQ(at(205, 35), "label");
    button->setMouseChildren(false);
    EXPECT_EQ(at(205, 35), "button");
    button->setMouseChildren(true);
    label->setMouseEnabled(false);
    EXPECT_EQ(at(205, 35), "button");
    // Both off: the whole button lets the pointer through.
    button->setMouseEnabled(false);
    button->setMouseChildren(false);
    EXPECT_EQ(at(205, 35), "-");
}

TEST(HitTest, MasksHideWhatTheyCut) {
    auto stage = Stage::create();
    auto back = box(0, 0, 100, 100, "back");
    auto masked = box(0, 0, 100, 100, "masked");
    auto mask = box(0, 0, 50, 100, "mask");
    stage->addChild(back);
    stage->addChild(masked);
    stage->addChild(mask);
    masked->setMask(mask);
    EXPECT_EQ(stage->pointerTargetAt({25, 50})->name(), "masked");
    EXPECT_EQ(stage->pointerTargetAt({75, 50})->name(), "back");
    EXPECT_FALSE(masked->hitTestPoint(75, 50, true));
    // A mask with no parent of its own stands where the masked object's siblings do.
    auto holder = box(200, 0, 0, 0, "holder");
    stage->addChild(holder);
    auto inHolder = box(0, 0, 100, 100, "inHolder");
    holder->addChild(inHolder);
    auto loose = box(50, 0, 50, 100, "loose");
    inHolder->setMask(loose);
    EXPECT_EQ(stage->pointerTargetAt({275, 50})->name(), "inHolder");
    EXPECT_EQ(stage->pointerTargetAt({225, 50}), nullptr);
    EXPECT_TRUE(inHolder->hitTestPoint(275, 50, true));
    EXPECT_FALSE(inHolder->hitTestPoint(225, 50, true));

    masked->setMask(nullptr);
    EXPECT_EQ(stage->pointerTargetAt({25, 50})->name(), "mask");  // a target again once free
    EXPECT_EQ(stage->pointerTargetAt({75, 50})->name(), "masked");
}
