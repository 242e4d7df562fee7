/*
 * Exercises the display tree: how properties and matrices translate into each other, how children
 * are ordered and reparented, how stage events and dirty marks spread, and how a MovieClip swaps
 * children between frames. A child knows its container through a plain pointer, which has to turn
 * null when the container goes. Moving an object marks its ancestors for redrawing, and changing
 * its drawing marks the object as well. Frame changes replace the children listed per frame but
 * leave alone those added by code.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "testing/Boxes.h"

using namespace rt;
using tp::testing::box;

namespace {

// Rotated coordinates carry rounding residue, so points are compared with a tolerance.
void expectPoint(Point p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

}  // namespace

TEST(DisplayTransform, NestedScaleRotationAndInverse) {
    auto outer = box(100, 50, 10, 10);
    outer->setScaleX(2);
    outer->setScaleY(3);
    auto inner = box(5, 0, 10, 10);
    inner->setRotation(90);
    outer->addChild(inner);
    // (1, 0) in inner: rotated to (0, 1), moved to (5, 1), scaled to (10, 3), moved to (110, 53).
    expectPoint(inner->localToGlobal({1, 0}), 110, 53);
    expectPoint(inner->globalToLocal({110, 53}), 1, 0);
    EXPECT_DOUBLE_EQ(inner->rotation(), 90);
    // The angle reads back within half a turn of zero: 270 is the same direction as -90.
    inner->setRotation(270);
    EXPECT_DOUBLE_EQ(inner->rotation(), -90);
}

TEST(DisplayTransform, MatrixFollowsPropertiesAndKeepsSkew) {
    auto s = Sprite::create();
    s->setX(3);
    EXPECT_EQ(s->transformMatrix(), (Matrix{1, 0, 0, 1, 3, 0}));
    s->setScaleX(2);
    s->setY(4);
    EXPECT_EQ(s->transformMatrix(), (Matrix{2, 0, 0, 1, 3, 4}));
    // A skew given as a matrix survives a later move.
    s->setTransformMatrix({1, 0, 0.5, 1, 0, 0});
    // Only tx may change here; rebuilding the matrix from position, scale and rotation alone would
    // lose the 0.5 in c.
    s->setX(10);
    Matrix m = s->transformMatrix();
    EXPECT_NEAR(m.c, 0.5, 1e-12);
    EXPECT_NEAR(m.a, 1, 1e-12);
    EXPECT_NEAR(m.tx, 10, 1e-12);
    // A mirror comes back as a negative scale.
    s->setTransformMatrix({-2, 0, 0, 1, 0, 0});
    expectPoint(s->localToGlobal({1, 1}), -2, 1);
}

TEST(DisplayTree, ChildListOperations) {
    auto root = Sprite::create();
    auto a = box(0, 0, 1, 1, "a"), b = box(0, 0, 1, 1, "b"), c = box(0, 0, 1, 1, "c");
    root->addChild(a);
    root->addChild(b);
    root->addChildAt(c, 0);  // c a b
    EXPECT_EQ(root->getChildAt(0), c);
    EXPECT_EQ(root->getChildIndex(b.get()), 2);
    root->setChildIndex(c.get(), 2);  // a b c
    EXPECT_EQ(root->getChildAt(2), c);
    root->swapChildren(a.get(), c.get());  // c b a
    EXPECT_EQ(root->getChildAt(0), c);
    EXPECT_EQ(root->getChildByName("a"), a);
    EXPECT_EQ(root->getChildByName("zzz"), nullptr);
    root->addChild(c);  // re-adding moves it to the top
    EXPECT_EQ(root->getChildAt(2), c);

    auto other = Sprite::create();
    other->addChild(a);  // taken from its old parent
    EXPECT_EQ(root->numChildren(), 2);
    EXPECT_EQ(a->parent(), other.get());
    EXPECT_TRUE(other->contains(a.get()));
    EXPECT_FALSE(root->contains(a.get()));

    // root holds b then c by now, since a went to other, so this takes out b.
    auto removed = root->removeChildAt(0);
    EXPECT_EQ(removed->parent(), nullptr);
    EXPECT_EQ(root->removeChildAt(7), nullptr);
    EXPECT_EQ(root->getChildAt(-1), nullptr);
    root->removeChildren();
    EXPECT_EQ(root->numChildren(), 0);

    // A container can't hold itself or an ancestor.
    other->addChild(root);
    // other already holds root, so this would close a loop; it is refused with null and leaves
    // other without a parent.
    EXPECT_EQ(root->addChild(other), nullptr);
    EXPECT_EQ(other->parent(), nullptr);
}

TEST(DisplayTree, ParentLinkClearedWhenContainerDies) {
    auto child = box(0, 0, 1, 1);
    {
        // The end of the scope drops the only reference to parent, while the test still holds
        // child.
        auto parent = Sprite::create();
        parent->addChild(child);
    }
    EXPECT_EQ(child->parent(), nullptr);
}

TEST(DisplayTree, StageEventsAndLookup) {
    auto stage = Stage::create();
    auto holder = Sprite::create();
    auto leaf = box(0, 0, 1, 1, "clip_leaf");
    holder->addChild(leaf);
    int added = 0, removed = 0;
    // The listeners sit on the leaf, though only its holder is added and removed, so both events
    // have to reach descendants.
    leaf->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) { ++added; });
    leaf->addEventListener(Event::REMOVED_FROM_STAGE, [&](Event&) { ++removed; });
    stage->addChild(holder);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(leaf->stage(), stage.get());
    EXPECT_EQ(stage->findDescendant("clip_leaf"), leaf);
    stage->removeChild(holder);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(leaf->stage(), nullptr);
}

TEST(DisplayTree, WidthAndHeightFollowBoundsAndScale) {
    auto s = box(0, 0, 40, 20);
    EXPECT_DOUBLE_EQ(s->width(), 40);
    // Width is set through scale: 80 over the unscaled 40 gives 2.
    s->setWidth(80);
    EXPECT_DOUBLE_EQ(s->scaleX(), 2);
    EXPECT_DOUBLE_EQ(s->width(), 80);
    s->setRotation(90);
    // A quarter turn lays the 80 by 20 box on its side, and width and height are measured after
    // rotation.
    EXPECT_NEAR(s->width(), 20, 1e-9);
    EXPECT_NEAR(s->height(), 80, 1e-9);
    auto empty = Sprite::create();
    // A scale worked out from zero width would mean dividing by zero, so it stays 1.
    empty->setWidth(50);  // nothing to scale
    EXPECT_EQ(empty->scaleX(), 1);
}

TEST(DisplayTree, TweenPropertiesByName) {
    auto s = Sprite::create();
    for (const char* name : {"x", "y", "scaleX", "scaleY", "rotation"}) {
        s->setTweenProperty(name, 0.25);
        EXPECT_DOUBLE_EQ(s->getTweenProperty(name), 0.25) << name;
    }
    s->setTweenProperty("alpha", 3);
    EXPECT_EQ(s->getTweenProperty("alpha"), 1);
    // An unknown name reads as NaN and not 0, so it can't be taken for a real value.
    EXPECT_TRUE(std::isnan(s->getTweenProperty("colour")));
    s->setTweenProperty("colour", 1);  // ignored
}

TEST(DisplayTree, ChangesMarkAncestorsDirtyButMovesSpareThemselves) {
    auto root = Sprite::create();
    auto mid = Sprite::create();
    auto leaf = box(0, 0, 5, 5);
    root->addChild(mid);
    mid->addChild(leaf);
    for (auto* o : {static_cast<DisplayObject*>(root.get()), static_cast<DisplayObject*>(mid.get()),
                    static_cast<DisplayObject*>(leaf.get())})
        o->clearDirty();
    leaf->setX(3);  // the leaf's own picture is the same
    EXPECT_FALSE(leaf->dirty());
    EXPECT_TRUE(mid->dirty());
    EXPECT_TRUE(root->dirty());
    mid->clearDirty();
    root->clearDirty();
    leaf->graphics().lineTo(1, 1);
    EXPECT_TRUE(leaf->dirty());
    EXPECT_TRUE(root->dirty());
}

TEST(MovieClipFrames, FramesLabelsAndCodeAddedChildren) {
    auto clip = MovieClip::create();
    auto up = box(0, 0, 1, 1, "up"), down = box(0, 0, 1, 1, "down"), caption = box(0, 0, 1, 1, "txt_caption");
    EXPECT_EQ(clip->totalFrames(), 1);
    // A new clip already counts one frame; the first addFrame fills that one, so three calls give
    // 3 and not 4.
    clip->addFrame({up, caption}, "up");
    clip->addFrame({down, caption});
    clip->addFrame({down}, "gone");
    EXPECT_EQ(clip->totalFrames(), 3);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(clip->getChildByName("up"), up);
    auto extra = box(0, 0, 1, 1, "extra");
    clip->addChild(extra);

    // up goes and down comes; caption is listed in both frames and is kept, and extra belongs to
    // no frame, so the change passes it by.
    clip->gotoAndStop(2);
    EXPECT_EQ(clip->getChildByName("up"), nullptr);
    EXPECT_EQ(clip->getChildByName("down"), down);
    EXPECT_EQ(clip->getChildByName("txt_caption"), caption);      // the same instance stays
    EXPECT_EQ(clip->getChildAt(clip->numChildren() - 1), extra);  // code-added stay on top
    EXPECT_EQ(clip->currentLabel(), "up");                        // nearest label before
    EXPECT_EQ(clip->currentFrameLabel(), "");

    clip->gotoAndStop("gone");
    EXPECT_EQ(clip->currentFrame(), 3);
    EXPECT_EQ(clip->getChildByName("txt_caption"), nullptr);
    EXPECT_EQ(caption->parent(), nullptr);
    // An unknown label is ignored and the clip stays on frame 3.
    clip->gotoAndStop("nope");
    EXPECT_EQ(clip->currentFrame(), 3);

    // Numbers are clamped to 1 through 3: 0 and -5 show the first frame, 99 the last.
    for (auto [asked, shown] : {std::pair{0, 1}, {99, 3}, {-5, 1}, {2, 2}}) {
        clip->gotoAndStop(asked);
        EXPECT_EQ(clip->currentFrame(), shown) << asked;
    }
    // Coming back, up has to be slotted in beneath caption, following the frame's own order and
    // not the order of arrival.
    clip->gotoAndStop(1);
    EXPECT_EQ(clip->getChildIndex(up.get()), 0);
    EXPECT_EQ(clip->getChildIndex(caption.get()), 1);
    FrameTarget& ft = *clip;
    ft.gotoAndStop(3);
    EXPECT_EQ(ft.currentFrame(), 3);
}
