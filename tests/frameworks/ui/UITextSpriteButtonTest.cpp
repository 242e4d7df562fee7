/*
 * Checks the elements that wrap a display object: a text field, a sprite around a clip, and a
 * button built on a two-frame clip. The text tests write through the wrapper and then read the
 * inner field, since format, font and filters have to arrive there. The sprite tests follow who
 * owns the clip, how its place on stage becomes a local box, and what is left after a recycle or a
 * release. The button test runs a press through a manager, from the down frame to a click or a
 * drag.
 */
#include <gtest/gtest.h>

#include "frameworks/ui/UIButton.h"
#include "frameworks/ui/UISprite.h"
#include "frameworks/ui/UITextField.h"
#include "runtime/display/MovieClip.h"
#include "runtime/text/FontSystem.h"
#include "testing/UIFixture.h"

namespace {

// Reports the face the font system really picks, which can differ from the name in the format:
// "_CalibriBold" comes out as "Carlito Bold".
std::string face(const fw::UITextField& t) {
    const auto f = t._field->getTextFormat();
    return rt::FontSystem::instance().matchedFace(f.font.value_or(""), f.bold.value_or(false));
}

rt::ShapePtr rect(double w, double h, std::uint32_t rgb) {
    auto s = rt::Shape::create();
    s->graphics().beginFill(rgb);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    return s;
}

// Two frames: up (green) and pressed (dark green), 200 × 100.
rt::MovieClipPtr buttonClip() {
    auto clip = rt::MovieClip::create();
    clip->addFrame({rect(200, 100, 0x44AA44)}, "up");
    clip->addFrame({rect(200, 100, 0x226622)}, "down");
    // Left on the pressed frame on purpose, so a button that does not set its clip back to the
    // first frame is noticed.
    clip->gotoAndStop(2);
    return clip;
}

class UIButtonTest : public tp::testing::UITest {};

}  // namespace

// When an auto-sized field grows, one edge must stay put: x for left, x + width / 2 for centre, x
// + width for right.
TEST(UITextField, AutoSizeKeepsTheEdgeItsAlignmentNames) {
    struct Case {
        const char* align;
        double (*edge)(const rt::TextField&);
    } cases[] = {
        {fw::UITextField::ALIGN_LEFT, [](const rt::TextField& f) { return f.x(); }},
        {fw::UITextField::ALIGN_CENTER, [](const rt::TextField& f) { return f.x() + f.width() / 2; }},
        {fw::UITextField::ALIGN_RIGHT, [](const rt::TextField& f) { return f.x() + f.width(); }},
    };
    for (const auto& c : cases) {
        fw::UITextField t;
        t.setWidth(200);
        t.setAlign(c.align);
        // Turned on only to show that auto size turns it off again.
        t.setWordWrap(true);
        t.setAutoSize(true);
        EXPECT_TRUE(t.autoSize());
        EXPECT_FALSE(t.wordWrap());
        t.setText("ab");
        // Measured after the first short text, when the field has already shrunk from 200, so only
        // the growth caused by the longer caption is compared.
        const double before = c.edge(*t._field);
        const double narrow = t._field->width();
        t.setText("a much longer caption");
        EXPECT_GT(t._field->width(), narrow) << c.align;
        EXPECT_NEAR(c.edge(*t._field), before, 0.5) << c.align;
        t.setAutoSize(false);
        EXPECT_FALSE(t.autoSize());
    }
}

TEST(UITextField, FormatWritesKeepTheWeightsFont) {
    fw::UITextField t;
    t.setText("Name");
    EXPECT_EQ(face(t), "Carlito");
    EXPECT_EQ(t.color(), 0xFFFFFFu);
    EXPECT_EQ(t.size(), 12);
    t.setBold(true);
    // A size write must leave the weight's font alone, so it comes after the bold one and the font
    // is checked once more.
    t.setSize(24);
    // The first format covers the text already there, the second the text written later; if only
    // one were updated, the look would change with the next setText.
    for (const auto& f : {t._field->getTextFormat(), t._field->defaultTextFormat()}) {
        EXPECT_EQ(*f.font, "_CalibriBold");
        EXPECT_TRUE(*f.bold);
        EXPECT_EQ(*f.size, 24);
    }
    EXPECT_EQ(face(t), "Carlito Bold");
    // A new bold font shows at once; the regular one waits for regular weight.
    t.setFontNameBold("_GoodDog");
    EXPECT_EQ(*t._field->getTextFormat().font, "_GoodDog");
    t.setFontName("_sans");
    EXPECT_EQ(*t._field->getTextFormat().font, "_GoodDog");
    // Brings in "_sans", which was stored while the field was bold and had no visible effect until
    // now.
    t.setBold(false);
    EXPECT_EQ(*t._field->getTextFormat().font, "_sans");
    // Text written later takes the same format.
    t.setText("Other");
    EXPECT_EQ(*t._field->getTextFormat().size, 24);
}

TEST(UITextField, OneShadowAtMost) {
    fw::UITextField t;
    EXPECT_FALSE(t.shadow());
    t.setShadow(true);
    // The repeat is the point: a second call must not stack another filter.
    t.setShadow(true);
    ASSERT_EQ(t._field->filters().size(), 1u);
    const auto& s = t._field->filters()[0];
    EXPECT_EQ(s.kind, rt::BitmapFilter::Kind::DropShadow);
    EXPECT_EQ(s.distance, 0);
    EXPECT_EQ(s.alpha, 0.7);
    EXPECT_TRUE(t.shadow());
    t.setShadow(false);
    EXPECT_TRUE(t._field->filters().empty());
    EXPECT_FALSE(t.shadow());
}

TEST(UITextField, DataRecordAndReset) {
    tp::testing::TraceLines trace;
    fw::UITextField t;
    t.setData({{"text", "Hi"},
               {"color", 0x000000},
               {"bold", true},
               {"size", 36},
               {"align", "center"},
               {"shadow", true},
               {"leading", 3},
               {"selectable", true},
               {"antiAliasType", "normal"},
               {"width", 150},
               {"bold2", true}});
    EXPECT_EQ(t.text(), "Hi");
    // Black is zero, yet it has to count as a given value and replace the white default.
    EXPECT_EQ(t.color(), 0u);
    EXPECT_TRUE(t.bold());
    EXPECT_EQ(t.size(), 36);
    EXPECT_EQ(t.align(), "center");
    EXPECT_TRUE(t.shadow());
    EXPECT_EQ(t.leading(), 3);
    EXPECT_TRUE(t._field->selectable());
    EXPECT_EQ(t._field->boxWidth(), 150);
    const auto lines = tp::testing::toolkitLines(trace);
    // Only "bold2" has no taker. It is reported by name in one trace line, and the rest of the
    // record still applies.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"bold2\""), std::string::npos);
    t.reset();
    EXPECT_EQ(t.text(), "");
    EXPECT_FALSE(t.bold());
    EXPECT_EQ(t.size(), 12);
    EXPECT_EQ(t.color(), 0xFFFFFFu);
    EXPECT_FALSE(t._field->selectable());
    EXPECT_TRUE(t._field->embedFonts());
}

TEST(UISprite, TakesItsBoxFromTheClipOnScreen) {
    auto stage = rt::Stage::create(1024, 768);
    auto parent = std::make_shared<fw::UIElement>();
    parent->setX(100);
    stage->addChild(parent->container());
    auto clip = rt::Sprite::create();
    clip->addChild(rect(200, 100, 0xFF0000));
    clip->setPosition(100, 50);
    stage->addChild(clip);

    auto s = fw::UISprite::create();
    parent->push(s);
    s->setClip(clip);
    // The clip stands at 100,50 on the stage and the parent at x 100, so in the parent's units it
    // is at 100 - 100 = 0 and 50.
    EXPECT_EQ(s->x(), 0);
    EXPECT_EQ(s->y(), 50);
    EXPECT_EQ(s->width(), 200);
    EXPECT_EQ(s->height(), 100);
    EXPECT_EQ(clip->x(), 100);               // stays where it was
    EXPECT_EQ(clip->parent(), stage.get());  // its parent does not take it over
    EXPECT_FALSE(clip->mouseEnabled());
    // It follows the clip on every redraw.
    clip->setY(80);
    s->redraw();
    EXPECT_EQ(s->y(), 80);

    // Pooled: the same sprite comes back, reset.
    s->recycle();
    // Recycling also takes the sprite out of its parent; otherwise the pool could hand out an
    // element that still sits in an old tree.
    EXPECT_EQ(parent->childCount(), 0);
    auto again = fw::UISprite::create();
    EXPECT_EQ(again, s);
    EXPECT_EQ(again->width(), 0);
    // An unset anchor side is NaN, which no equality check can match.
    EXPECT_TRUE(std::isnan(again->anchor.left));
}

TEST_F(UIButtonTest, PressShowsTheDownFrameAndATapClicks) {
    struct Case {
        double releaseX;
        int clicks;
    } cases[] = {{110, 1}, {190, 0}};  // still, and dragged 90 units away
    for (const auto& c : cases) {
        auto m = makeManager();
        auto clip = buttonClip();
        clip->setPosition(100, 200);
        auto caption = rt::TextField::create();
        clip->addChild(caption);
        auto b = std::make_shared<fw::UIButton>(clip, caption, "Play", true);
        // The clip came in on frame 2, so the constructor has put it back to the up frame.
        EXPECT_EQ(clip->currentFrame(), 1);
        EXPECT_EQ(b->x(), 100);
        EXPECT_EQ(b->width(), 200);
        EXPECT_EQ(caption->text(), "Play");
        EXPECT_EQ(*caption->getTextFormat().font, "_CalibriBold");
        int clicks = 0;
        b->onClick = [&] { ++clicks; };
        m->push(b);
        m->redraw();
        // This clip had no parent, so it ends up inside the content, unlike the sprite's clip
        // above, which already stood on the stage and stayed there.
        EXPECT_EQ(clip->parent(), m->content->container().get());

        app->pointerDown(110, 250);
        EXPECT_EQ(clip->currentFrame(), 2);
        frame();
        // Going from 110 to 190 passes the ten unit tap limit. Both points lie on the button,
        // which spans 100 to 300, so it is the movement and not leaving the button that costs the
        // click.
        app->pointerMove(c.releaseX, 250);
        frame();
        EXPECT_EQ(clip->currentFrame(), 2);
        app->pointerUp(c.releaseX, 250);
        EXPECT_EQ(clip->currentFrame(), 1);
        EXPECT_EQ(clicks, c.clicks) << c.releaseX;
        b->release();
        m->release();
    }
    // Without a clip the click still works.
    fw::UIButton bare;
    int clicks = 0;
    bare.onClick = [&] { ++clicks; };
    // Called directly, without a manager, so each handler has to cope with the absent clip by
    // itself.
    bare.fingerDown({});
    bare.fingerUp({});
    bare.fingerTap({});
    EXPECT_EQ(clicks, 1);
}

TEST(UISprite, ReleaseLeavesTheWrappedClipWhereItStands) {
    auto holder = rt::Sprite::create();
    auto clip = rt::Sprite::create();
    holder->addChild(clip);
    auto parent = std::make_shared<fw::UIElement>();
    auto s = std::make_shared<fw::UISprite>();
    parent->push(s);
    s->setClip(clip);
    // The sprite adds no container of its own around the clip. Removing the sprite's container
    // from its parent would therefore pull the clip out of its holder, which release must not do.
    EXPECT_EQ(s->container(), clip);
    s->release();
    EXPECT_EQ(s->clip(), nullptr);
    EXPECT_EQ(clip->parent(), holder.get());
}
