/*
 * Checks what counts as a tap on a sprite made of several shapes: a press and a release on the
 * picture with no slide off between them, whichever shapes they hit. Each case plays its steps on
 * a fresh picture and listener, then taps once more with listening turned off.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/TapListener.h"
#include "runtime/display/Sprite.h"
#include "testing/HeadlessAppFixture.h"

namespace {

using TapListenerTest = tp::testing::HeadlessAppTest;

// A 100 × 100 picture at (50, 50) made of two shapes, as an editor's ear would be.
rt::SpritePtr picture() {
    auto s = rt::Sprite::create();
    // The halves meet at y = 100 on the stage, so the case that goes from y = 60 to y = 130
    // crosses from one shape to the other without leaving the picture.
    for (double y : {0.0, 50.0}) {
        auto part = rt::Shape::create();
        part->graphics().beginFill(0x4AA3DF);
        part->graphics().drawRect(0, y, 100, 50);
        part->graphics().endFill();
        s->addChild(part);
    }
    s->setPosition(50, 50);
    return s;
}

}  // namespace

TEST_F(TapListenerTest, OnlyAPressAndReleaseOnThePictureIsATap) {
    enum Op { Down, Move, Up };
    struct Step {
        Op op;
        double x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int taps;
    };
    const Case cases[] = {
        {"press and release", {{Down, 70, 70}, {Up, 70, 70}}, 1},
        {"from one part to the other", {{Down, 70, 60}, {Move, 70, 130}, {Up, 70, 130}}, 1},
        {"slid off before the release", {{Down, 70, 70}, {Move, 300, 250}, {Up, 300, 250}}, 0},
        {"pressed elsewhere", {{Down, 300, 250}, {Move, 70, 70}, {Up, 70, 70}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pic = picture();
        app.stage().addChild(pic);
        platform::TapListener tap(pic);
        int taps = 0;
        tap.onTap = [&] { ++taps; };
        tap.listen(true);
        for (const auto& s : c.steps) {
            if (s.op == Down) app.pointerDown(s.x, s.y);
            if (s.op == Move) app.pointerMove(s.x, s.y);
            if (s.op == Up) app.pointerUp(s.x, s.y);
        }
        EXPECT_EQ(taps, c.taps);
        // Not listening: nothing.
        tap.listen(false);
        // The same tap counts in the first case, so an unchanged total shows that listen(false)
        // took effect.
        app.pointerDown(70, 70);
        app.pointerUp(70, 70);
        EXPECT_EQ(taps, c.taps);
        app.pointerGone();
        pic->removeFromParent();
    }
}
