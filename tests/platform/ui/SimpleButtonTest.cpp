/*
 * Checks a button wrapped around a two-frame clip by sending pointer events to a headless
 * application and reading back the clicks and the clip's frame. A click needs the press and the
 * release on the clip with no slide off in between; the clip shows frame 2 while pressed and frame
 * 1 otherwise. Further tests cover captions, a null clip, hiding, releasing and a button destroyed
 * by its own click handler.
 */
#include <gtest/gtest.h>

#include "platform/ui/SimpleButton.h"
#include "runtime/display/Sprite.h"
#include "runtime/text/TextField.h"
#include "testing/HeadlessAppFixture.h"

namespace {

// Both frames use the same 100 × 40 outline, so a frame change under a held pointer does not move
// the clip's edge.
rt::DisplayObjectPtr box(std::uint32_t colour) {
    auto s = rt::Shape::create();
    s->graphics().beginFill(colour);
    s->graphics().drawRect(0, 0, 100, 40);
    s->graphics().endFill();
    return s;
}

// A two-frame button clip at (50, 50), 100 × 40, optionally with a caption field.
rt::MovieClipPtr buttonClip(bool withCaption) {
    auto clip = rt::MovieClip::create();
    std::vector<rt::DisplayObjectPtr> up{box(0xCCCCCC)}, down{box(0x666666)};
    if (withCaption) {
        auto caption = rt::TextField::create();
        caption->setName("txt_caption");
        caption->setSize(80, 20);
        caption->setPosition(10, 10);
        caption->setText("editor text");
        // One field is shared by both frames, so text set on it shows whichever frame the clip is
        // on.
        up.push_back(caption);
        down.push_back(caption);
    }
    clip->addFrame(up);
    clip->addFrame(down);
    // Left on frame 2 on purpose: a test that then finds frame 1 knows the button put it there.
    clip->gotoAndStop(2);
    clip->setPosition(50, 50);
    return clip;
}

using SimpleButtonTest = tp::testing::HeadlessAppTest;

}  // namespace

TEST_F(SimpleButtonTest, PointerSequences) {
    enum Op { Down, Move, Up };
    struct Step {
        Op op;
        double x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int clicks;
    };
    // On the stage the clip covers x 50 to 150 and y 50 to 90, and its caption x 60 to 140 and y
    // 60 to 80. So (90, 70) is inside the caption, and (300, 250) is off both.
    const double onX = 70, onY = 60, captionX = 90, captionY = 70, offX = 300, offY = 250;
    const Case cases[] = {
        {"press and release on the clip", {{Down, onX, onY}, {Up, onX, onY}}, 1},
        {"press on the caption, release on the clip",
         {{Down, captionX, captionY}, {Move, onX, onY}, {Up, onX, onY}},
         1},
        {"slide within the clip", {{Down, onX, onY}, {Move, 140, 85}, {Up, 140, 85}}, 1},
        {"press, slide off, release elsewhere", {{Down, onX, onY}, {Move, offX, offY}, {Up, offX, offY}}, 0},
        {"press, slide off and back, release on it",
         {{Down, onX, onY}, {Move, offX, offY}, {Move, onX, onY}, {Up, onX, onY}},
         0},
        {"press elsewhere, slide on, release on it", {{Down, offX, offY}, {Move, onX, onY}, {Up, onX, onY}}, 0},
    };
    for (const auto& c : cases) {
        auto clip = buttonClip(true);
        app.stage().addChild(clip);
        platform::SimpleButton button(clip, "Validate");
        int clicks = 0;
        button.onClick = [&] { ++clicks; };
        for (const auto& s : c.steps) {
            if (s.op == Down) {
                app.pointerDown(s.x, s.y);
                // One case presses beside the clip, so the expected frame comes from a hit test at
                // the pressed point: 2 on the clip, 1 elsewhere.
                const bool onClip = clip->hitTestPoint(s.x, s.y);
                EXPECT_EQ(clip->currentFrame(), onClip ? 2 : 1) << c.name;
            }
            if (s.op == Move) app.pointerMove(s.x, s.y);
            if (s.op == Up) app.pointerUp(s.x, s.y);
        }
        EXPECT_EQ(clicks, c.clicks) << c.name;
        // Frame 1 is expected after every sequence, also after those that slid off and gave no
        // click.
        EXPECT_EQ(clip->currentFrame(), 1) << c.name;
        app.pointerGone();
        clip->removeFromParent();
    }
}

TEST_F(SimpleButtonTest, CaptionAndClipsWithoutOne) {
    auto clip = buttonClip(true);
    platform::SimpleButton button(clip, "ADD");
    EXPECT_EQ(clip->currentFrame(), 1);
    auto caption = clip->getChild<rt::TextField>("txt_caption");
    EXPECT_EQ(caption->text(), "ADD");
    // The editor's format stays.
    EXPECT_EQ(*caption->getTextFormat().font, "_sans");

    auto bare = buttonClip(false);
    app.stage().addChild(bare);
    platform::SimpleButton plain(bare, "ignored");
    int clicks = 0;
    plain.onClick = [&] { ++clicks; };
    app.pointerDown(70, 60);
    app.pointerUp(70, 60);
    EXPECT_EQ(clicks, 1);

    // A null clip is accepted: the button reports itself hidden, and showing or releasing it has
    // to do nothing harmful.
    platform::SimpleButton none(nullptr, "x");
    EXPECT_FALSE(none.visible());
    none.setVisible(true);
    none.release();
}

TEST_F(SimpleButtonTest, HiddenAndReleasedButtonsTakeNoClicks) {
    auto clip = buttonClip(true);
    app.stage().addChild(clip);
    auto button = std::make_unique<platform::SimpleButton>(clip);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    button->setVisible(false);
    EXPECT_FALSE(clip->visible());
    app.pointerDown(70, 60);
    app.pointerUp(70, 60);
    EXPECT_EQ(clicks, 0);

    button->setVisible(true);
    button->release();
    // Releasing lets go of the clip without removing it: the handler is emptied, a press leaves
    // the clip on frame 1, and the clip is still a child of the stage.
    EXPECT_FALSE(button->onClick);
    app.pointerDown(70, 60);
    EXPECT_EQ(clip->currentFrame(), 1);
    app.pointerUp(70, 60);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(clip->parent(), &app.stage());
}

TEST_F(SimpleButtonTest, OnClickMayDropTheButton) {
    auto clip = buttonClip(true);
    app.stage().addChild(clip);
    auto button = std::make_unique<platform::SimpleButton>(clip);
    int clicks = 0;
    // release() empties onClick while this handler is still running, and the next line still reads
    // a captured reference. The button therefore has to keep the running function alive outside
    // itself and touch none of its members after the call.
    button->onClick = [&] {
        ++clicks;
        button->release();
        button.reset();
    };
    app.pointerDown(70, 60);
    app.pointerUp(70, 60);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button, nullptr);
    // The clip outlives its button on the stage, so a second tap reaches it but must not count.
    app.pointerDown(70, 60);
    app.pointerUp(70, 60);
    EXPECT_EQ(clicks, 1);
}
