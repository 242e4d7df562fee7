/*
 * Checks a pool that works as a stack of display objects. recycle() puts an object back in its
 * plain state and pushes it, pop() and create() take from the top, and a create() with nothing to
 * reuse makes a new object, through the caller's factory or from the template type. The tests
 * compare shared pointers, so equality means that the very same object came back, and they watch
 * length() to see what was really stored.
 */
#include <gtest/gtest.h>

#include <memory>

#include "frameworks/utils/DisplayObjectPool.h"
#include "runtime/display/Sprite.h"

using fw::DisplayObjectPool;

namespace {

class Panel : public rt::Sprite {};

rt::DisplayObjectPtr makePanel() { return std::make_shared<Panel>(); }

}  // namespace

TEST(DisplayObjectPool, HandsOutTheMostRecentlyRecycledFirst) {
    DisplayObjectPool pool;
    int made = 0;
    // Counting the calls tells a reused object from a new one: made stays at 1 while the two
    // recycled panels are handed out and goes to 2 once the pool is empty.
    auto factory = [&] {
        ++made;
        return makePanel();
    };
    auto fresh = pool.create(factory);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(made, 1);

    auto a = makePanel(), b = makePanel();
    pool.recycle(a);
    pool.recycle(b);
    pool.recycle(nullptr);
    EXPECT_EQ(pool.length(), 2u);
    EXPECT_EQ(pool.getObject(0), a);
    EXPECT_EQ(pool.getObject(1), b);
    EXPECT_EQ(pool.getObject(2), nullptr);
    EXPECT_EQ(pool.create(factory), b);
    EXPECT_EQ(pool.create(factory), a);
    EXPECT_EQ(made, 1);
    EXPECT_NE(pool.create(factory), nullptr);
    EXPECT_EQ(made, 2);

    pool.recycle(a);
    pool.recycle(b);
    EXPECT_EQ(pool.pop(), b);
    EXPECT_EQ(pool.length(), 1u);
    // Unlike create(), pop() has no factory to fall back on, so it answers an emptied pool with
    // null.
    pool.release();
    EXPECT_EQ(pool.length(), 0u);
    EXPECT_EQ(pool.pop(), nullptr);
}

TEST(DisplayObjectPool, TypedCreateReusesItsKindOnly) {
    DisplayObjectPool pool;
    auto panel = std::make_shared<Panel>();
    pool.recycle(panel);
    EXPECT_EQ(pool.create<Panel>(), panel);
    pool.recycle(rt::Shape::create());
    auto made = pool.create<Panel>();  // a shape on top: a new panel, the shape stays
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(pool.length(), 1u);
    // The untyped form hands out whatever is on top.
    EXPECT_NE(std::dynamic_pointer_cast<rt::Shape>(pool.create(makePanel)), nullptr);
}

TEST(DisplayObjectPool, RecycledObjectsComeBackPlainAndOffTheDisplayList) {
    auto parent = rt::Sprite::create();
    auto used = [&] {
        auto p = std::make_shared<Panel>();
        p->setPosition(12, -4);
        p->setRotation(33);
        p->setScaleX(2);
        p->setScaleY(0.5);
        p->setAlpha(0.2);
        p->setVisible(false);
        p->setName("kept");
        parent->addChild(p);
        return p;
    };
    DisplayObjectPool pool;
    auto taken = used(), left = used();
    pool.recycle(taken);
    // Passing false leaves the object on its parent, so left remains the one child there. The
    // reset of position, scale and the rest happens either way.
    pool.recycle(left, false);
    for (const auto& p : {taken, left}) {
        EXPECT_EQ(p->x(), 0);
        EXPECT_EQ(p->y(), 0);
        EXPECT_EQ(p->rotation(), 0);
        EXPECT_EQ(p->scaleX(), 1);
        EXPECT_EQ(p->scaleY(), 1);
        EXPECT_EQ(p->alpha(), 1);
        EXPECT_TRUE(p->visible());
        EXPECT_TRUE(p->transformMatrix().isIdentity());
        EXPECT_EQ(p->name(), "kept");  // only the plain state is reset
    }
    EXPECT_EQ(taken->parent(), nullptr);
    EXPECT_EQ(left->parent(), parent.get());
    EXPECT_EQ(parent->numChildren(), 1);
}

TEST(DisplayObjectPool, RecyclingTwiceDoesNotHandTheSameObjectOutTwice) {
    DisplayObjectPool pool;
    auto a = makePanel(), b = makePanel();
    pool.recycle(a);
    pool.recycle(b);
    a->setX(40);
    pool.recycle(a);  // e.g. once when its tween ends and again when its owner is released
    // A second entry for the same panel would let two later create() calls share one object, so
    // the length must stay at 2.
    EXPECT_EQ(pool.length(), 2u);
    EXPECT_EQ(a->x(), 0);  // still put back to its plain state
    const auto first = pool.create(makePanel), second = pool.create(makePanel);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool.length(), 0u);
}
