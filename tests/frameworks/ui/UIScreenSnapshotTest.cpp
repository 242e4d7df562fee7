/*
 * Builds a whole screen from the toolkit's parts and works it with the pointer, saving pictures on
 * the way. Rows are described as data records, and the list turns each into a row of its
 * registered kind. One pass then drags and flings the list, taps a row, and presses a button whose
 * click raises a fading alert. The steps build on each other: the tap needs the list to have
 * settled, and the last checks need the mask to have faded in. Layout, callbacks and a few
 * rendered pixels are checked; the saved pictures are not compared with anything.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "frameworks/ui/UIAlert.h"
#include "frameworks/ui/UIButton.h"
#include "frameworks/ui/UIDataReader.h"
#include "frameworks/ui/UIKind.h"
#include "frameworks/ui/UIList.h"
#include "frameworks/ui/UITextField.h"
#include "runtime/display/MovieClip.h"
#include "testing/UIFixture.h"

namespace {

// Marks a side of an anchor as not set. NaN is unequal even to itself, so test for it with isnan
// and not with ==.
constexpr double NaN = fw::UIStyleRect::UNSET;

// Top and left come from the caller; the third side stays unset, so the label is not tied to it.
std::shared_ptr<fw::UITextField> label(double size, std::uint32_t rgb, bool bold, double top, double left) {
    auto t = std::make_shared<fw::UITextField>();
    t->setSize(size);
    t->setColor(rgb);
    t->setBold(bold);
    t->anchor.update(top, 0, NaN, left);
    return t;
}

// A heading row: graded, rounded, with a bold white caption.
class HeadRow : public fw::UIPooled<HeadRow, fw::UIBoxModel> {
public:
    static constexpr double DEFAULT_HEIGHT = 40;
    // The caption must exist before reset runs, since reset writes to it. Calling reset here gives
    // a new row and a recycled one the same look from one place.
    HeadRow() : caption(label(24, 0xFFFFFF, true, 3, 10)) {
        push(caption);
        reset();
    }
    void reset() override {
        // The base goes first, as it puts its own defaults back and would wipe the look set below.
        fw::UIBoxModel::reset();
        useGradient = true;
        gradientColor1 = 0x558F91;
        gradientColor2 = 0x497C7D;
        setRadius(8);
        // Resetting a row resets its texts too: their look comes back here.
        caption->anchor.update(3, 0, NaN, 10);
        // Size and weight have to be set again, but white does not: it is the colour a text field
        // returns to when reset.
        caption->setSize(24);
        caption->setBold(true);
        caption->setAlign(fw::UITextField::ALIGN_CENTER);
    }
    std::shared_ptr<fw::UITextField> caption;

protected:
    void applyData(fw::UIDataReader& in) override {
        // The base takes the common keys such as height and colour, then the row reads its own. A
        // key that is absent leaves the text as it was.
        fw::UIBoxModel::applyData(in);
        std::string s;
        if (in.text("captionText", s)) caption->setText(s);
    }
};

// A player row: a light bordered box with a name and a code.
class PlayerRow : public fw::UIPooled<PlayerRow, fw::UIBoxModel> {
public:
    static constexpr double DEFAULT_HEIGHT = 70;
    PlayerRow() : name(label(24, 0x000000, false, 4, 20)), code(label(18, 0x335577, true, 36, 20)) {
        push(name);
        push(code);
        reset();
    }
    void reset() override {
        fw::UIBoxModel::reset();
        name->anchor.update(4, 0, NaN, 20);
        name->setSize(24);
        name->setColor(0x000000);
        code->anchor.update(36, 0, NaN, 20);
        code->setSize(18);
        code->setColor(0x335577);
        code->setBold(true);
    }
    // Passes on the index from the row's data rather than a position on screen, so the answer
    // stays right when the list has scrolled. Without a handler the tap does nothing.
    void fingerTap(rt::Point) override {
        if (onTapUser) onTapUser(index);
    }
    std::shared_ptr<fw::UITextField> name, code;
    fw::UIIndexHandler onTapUser;

protected:
    void applyData(fw::UIDataReader& in) override {
        fw::UIBoxModel::applyData(in);
        std::string s;
        if (in.text("captionText", s)) name->setText(s);
        if (in.text("subtitleText", s)) code->setText(s);
        in.handler("onTapUser", onTapUser);
    }
};

rt::ShapePtr roundRect(double w, double h, std::uint32_t fill, std::uint32_t line) {
    auto s = rt::Shape::create();
    s->graphics().lineStyle(3, line);
    s->graphics().beginFill(fill);
    s->graphics().drawRoundRect(0, 0, w, h, 30);
    s->graphics().endFill();
    return s;
}

class UIScreenSnapshotTest : public tp::testing::UITest {};

}  // namespace

TEST_F(UIScreenSnapshotTest, AListAButtonAndAnAlertDrivenByThePointer) {
    const fw::UIKind& head = fw::UIKind::registerKind<HeadRow>("SnapHeadRow");
    const fw::UIKind& player = fw::UIKind::registerKind<PlayerRow>("SnapPlayerRow");
    // The application's frames step the toolkit's dispatcher, as a screen manager does.
    auto stepUi = rt::EventDispatcher::Listener([this](rt::Event&) { d->step(); });
    // The listener is kept in a variable because the same one has to be handed to
    // removeEventListener at the end.
    app->stage().addEventListener(rt::Event::ENTER_FRAME, stepUi);
    app->stage().color = 0xBFE3F5;

    // The target equals the stage size, so the scale is 1 and pointer positions below can be read
    // as content units.
    auto m = makeManager(1024, 768, true);
    auto sky = std::make_shared<fw::UIBoxModel>();
    sky->setData({{"useGradient", true}, {"gradientColor1", 0x8FD0F0}, {"gradientColor2", 0xE6F6D8}});
    // Pushed first so that it lies under the list and the button.
    m->push(sky);

    auto list = fw::UIList::create();
    list->setData({{"anchorTop", 120},
                   {"anchorLeft", 40},
                   {"width", 350},
                   {"height", 500},
                   {"transparency", 0.35},
                   {"color", 0xFFFFFF},
                   {"radius", 6},
                   {"borderWidth", 2},
                   {"borderColor", 0x4B7F80}});
    list->itemSpacing = 4;
    std::vector<int> tapped;
    // These values stand in for whatever a row leaves out, and a row's own value wins: the heading
    // names no class and becomes a HeadRow, but its height of 40 replaces the 70.
    list->setDefaultItemData({{"class", head},
                              {"anchorLeft", 0},
                              {"anchorRight", 0},
                              {"height", 70},
                              {"transparency", 0},
                              {"onTapUser", [&](int i) { tapped.push_back(i); }}});
    std::vector<fw::UIData> rows{{{"transparency", 1}, {"captionText", "Choose player"}, {"height", 40}}};
    const char* names[] = {"Ada",   "Bruno", "Chloe", "Dmitri", "Emma", "Farid",
                           "Greta", "Hugo",  "Ines",  "Jonas",  "Kira", "Lena"};
    // The heading is entry 0 of the rows, so the players' indexes start at 1. All rows together
    // need 40 + 12 x 70 + 12 x 4 = 928 units against a list height of 500, which leaves enough to
    // scroll.
    for (int i = 0; i < 12; ++i)
        rows.push_back({{"class", player},
                        {"transparency", 1},
                        {"color", i % 2 ? 0xFFF7E6 : 0xFFFFFF},
                        {"radius", 10},
                        {"borderWidth", 2},
                        {"borderColor", 0x8A5A3C},
                        {"captionText", names[i]},
                        {"subtitleText", i % 3 ? "AB12CD34" : "********"},
                        {"index", i + 1}});
    list->setItemData(rows);
    m->push(list);

    auto clip = rt::MovieClip::create();
    auto caption = rt::TextField::create();
    caption->setPosition(0, 22);
    caption->setSize(240, 50);
    rt::TextFormat f;
    f.size = 34;
    f.color = 0xFFFFFF;
    caption->setDefaultTextFormat(f);
    // Both frames hold the same caption object, so the text set through the button shows whether
    // it is up or down.
    clip->addFrame({roundRect(240, 90, 0xF2A33A, 0x6B3A1E), caption}, "up");
    clip->addFrame({roundRect(240, 90, 0xC9781F, 0x6B3A1E), caption}, "down");
    clip->setPosition(600, 560);
    auto button = std::make_shared<fw::UIButton>(clip, caption, "ADD", true);
    m->push(button);

    auto alert = std::make_shared<fw::UIAlert>();
    alert->alignV = fw::UIAlert::ALIGN_CENTER;
    alert->alignH = fw::UIAlert::ALIGN_CENTER;
    alert->backgroundFade = true;
    alert->backgroundColor = 0x1B2A3A;
    alert->backgroundAlpha = 0.6;
    alert->setWidth(460);
    alert->setHeight(220);
    auto panel = std::make_shared<fw::UIBoxModel>();
    panel->setData({{"color", 0xFFF8E7}, {"radius", 24}, {"borderWidth", 4}, {"borderColor", 0x8A5A3C}});
    auto message = label(30, 0x4A2C1A, true, 40, 30);
    message->setText("Saved! Tap to go on.");
    auto detail = label(22, 0x6B4A36, false, 110, 30);
    detail->setText("The list scrolled and the button was pressed.");
    panel->push(message);
    panel->push(detail);
    alert->push(panel);
    int clicks = 0;
    // The click only hands the alert over; the manager decides when it is shown, here after the
    // mask has faded in.
    button->onClick = [&] {
        ++clicks;
        m->alert(alert);
    };
    m->redraw();
    const auto dir = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(app->saveSnapshot((dir / "ui_toolkit_list_top.png").string()));

    // A drag of the list upwards over a few frames, then let go: it flings, then snaps.
    app->pointerDown(200, 500);
    app->runFrames(1);
    // Four steps of 30 units, from 500 to 380. The first is already past the ten unit tap limit,
    // so the press is a drag, and a frame after each step lets the list follow.
    for (int y = 470; y >= 380; y -= 30) {
        app->pointerMove(200, y);
        app->runFrames(1);
    }
    app->pointerUp(200, 380);
    EXPECT_TRUE(list->scrolling());
    // Long enough for both the fling and the snap after it to finish; the checks below need a list
    // at rest.
    app->runFrames(90);
    EXPECT_FALSE(list->scrolling());
    EXPECT_FALSE(list->snapping());
    // The finger covered 120 units, so a top beyond -120 shows that the list went on moving after
    // the release.
    EXPECT_LT(list->contentTop(), -120);
    // Snapped: some row's top lies on the list's top.
    const auto& first = list->itemBox()->children();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0]->y() == 0 || (first.size() > 1 && first[1]->y() == 0), true);
    EXPECT_TRUE(tapped.empty());
    ASSERT_TRUE(app->saveSnapshot((dir / "ui_toolkit_list_scrolled.png").string()));

    // A tap on a row reaches its callback with the row's index.
    app->pointerDown(200, 140);
    // The list starts at y 120, so 140 is 20 units into the row that snapped to its top.
    app->runFrames(1);
    app->pointerUp(200, 140);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0], first[0]->y() == 0 ? first[0]->index : first[1]->index);

    // The button: pressed shows its down frame; the tap raises the alert, which fades in.
    app->pointerDown(700, 600);
    app->runFrames(1);
    // Frames count from 1, so 2 is "down".
    EXPECT_EQ(clip->currentFrame(), 2);
    app->pointerUp(700, 600);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(clicks, 1);
    // The alert already holds the view while only its mask is on screen, so this check and the
    // next one do not contradict each other.
    EXPECT_TRUE(m->isAlertView(alert));
    EXPECT_EQ(alert->parentElem, nullptr);  // still fading the mask in
    app->runFrames(12);
    EXPECT_EQ(alert->parentElem, m->content.get());
    // Centred in 1024x768: (1024 - 460) / 2 = 282 and (768 - 220) / 2 = 274.
    EXPECT_EQ(alert->x(), 282);
    EXPECT_EQ(alert->y(), 274);

    ASSERT_TRUE(app->saveSnapshot((dir / "ui_toolkit_alert.png").string()));

    // The picture itself: the alert's cream panel in the middle, the dimmed sky around it.
    cairo_surface_t* frame = app->renderFrame();
    auto pixel = [&](int x, int y) {
        // The stride is in bytes, so it is added before the cast to 32-bit pixels. The top byte is
        // not part of the colour and is masked off.
        const auto* row = cairo_image_surface_get_data(frame) + y * cairo_image_surface_get_stride(frame);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    };
    // The alert reaches down to 274 + 220 = 494 and its lower text starts at 274 + 110 = 384, so y
    // 470 hits bare panel below the text and inside the border.
    EXPECT_EQ(pixel(512, 470), 0xFFF8E7u);
    const std::uint32_t dimmed = pixel(900, 60);
    EXPECT_LT(dimmed & 0xFF, 0xF0u);

    app->stage().removeEventListener(rt::Event::ENTER_FRAME, stepUi);
}
