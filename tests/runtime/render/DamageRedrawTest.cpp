/*
 * Checks that a frame redrawn only where it changed holds the same pixels as one drawn whole. The
 * screen tests share one pattern: change the display tree, render, copy the pixels, then call
 * redrawAll, render the unchanged tree again and compare the two copies. A fixture with a varied
 * scene feeds a fixed table of changes and a seeded random run, each once without bitmap caching
 * and once with it. The remaining tests drive the box-merging region directly and record which
 * boxes an application hands to its window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/display/BitmapFilter.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/render/DamageRegion.h"
#include "runtime/render/Renderer.h"
#include "runtime/text/TextField.h"
#include "testing/Boxes.h"

using namespace rt;

namespace {

// A frame's pixels, kept apart from the renderer's surface.
std::vector<std::uint32_t> pixelsOf(cairo_surface_t* s) {
    // Cairo may still hold drawing that has not reached the image memory, so the flush has to come
    // before the data pointer is read.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // Rows are copied one at a time because the stride is a byte count that can exceed w * 4.
        // Stepping in bytes before the cast keeps row padding out of the copy, so index y * w + x
        // is pixel (x, y).
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                                 y * cairo_image_surface_get_stride(s));
        std::copy_n(row, w, out.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return out;
}

// Pixels that differ, and the first of them.
struct Difference {
    long count = 0;
    int x = -1, y = -1;
    std::uint32_t seen = 0, truth = 0;
};

// Both vectors must hold the same number of pixels, since only the size of `seen` bounds the loop.
// The flat index is turned back into a position through the width: at width 320, index 650 gives x
// = 10, y = 2. With no difference the position stays at -1, -1.
Difference compare(const std::vector<std::uint32_t>& seen, const std::vector<std::uint32_t>& truth, int width) {
    Difference d;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == truth[i]) continue;
        // The condition sees the count before the increment, so the position and colours are
        // stored for the first difference only while the counting goes on.
        if (d.count++ == 0) {
            d.x = static_cast<int>(i % width);
            d.y = static_cast<int>(i / width);
            d.seen = seen[i];
            d.truth = truth[i];
        }
    }
    return d;
}

// Adds up the boxes of the latest render. An area shared by two boxes would count twice, so the
// sum equals the painted area only while the boxes do not overlap; with no boxes it is 0.
double drawnArea(const Renderer& r) {
    double sum = 0;
    for (const auto& b : r.drawnBoxes()) sum += b.width * b.height;
    return sum;
}

// Samples pixel centres, hence the 0.5, so a point never falls on the shared edge of two
// whole-pixel boxes. A fractional rectangle is widened to the pixels it touches: x from 10.2 to
// 12.5 tests columns 10, 11 and 12. An empty rectangle at whole coordinates tests nothing and
// counts as covered.
bool covers(const std::vector<Rectangle>& boxes, const Rectangle& r) {
    // Every corner region of `r` lies in some box (the boxes do not need to hold it whole
    // one by one, but their union must): checked on a grid of its pixels.
    for (double y = std::floor(r.y); y < r.bottom(); y += 1)
        for (double x = std::floor(r.x); x < r.right(); x += 1) {
            bool in = false;
            for (const auto& b : boxes) in = in || b.contains(x + 0.5, y + 0.5);
            if (!in) return false;
        }
    return true;
}

// The 2-wide stroke lies half outside the 60 by 50 ellipse, so the blob reaches one pixel further
// on each side than its fill. Redrawn boxes that held only the fill would leave traces of the
// outline behind.
SpritePtr gradientBlob(double x, double y) {
    auto s = Sprite::create();
    s->graphics().lineStyle(2, 0x3b2416);
    s->graphics().beginGradientFill(GradientType::Radial, {0xffe0a0, 0xa0522d}, {1, 1}, {0, 255},
                                    Matrix::gradientBox(60, 50, 0.4));
    s->graphics().drawEllipse(0, 0, 60, 50);
    s->graphics().endFill();
    s->graphics().beginGradientFill(GradientType::Linear, {0xffffff, 0x2255aa}, {1, 0.6}, {0, 255},
                                    Matrix::gradientBox(40, 30, 1.1, 10, 10));
    s->graphics().drawRoundRect(10, 10, 40, 30, 12);
    s->graphics().endFill();
    s->setPosition(x, y);
    return s;
}

// A small screen with most of what a game screen holds: overlapping vector shapes with
// gradients and strokes, a clip with frames, a nested group, a masked picture whose mask
// has a child, a glowing button and a line of text; the moving parts optionally cached.
struct Screen {
    // The order of the addChild calls sets the stage indices that later changes rely on: ground 0,
    // back 1, front 2, clip 3, group 4, mask holder 5, masked picture 6, button 7, label 8.
    // Raising the back blob to index 2 therefore swaps it with the front one.
    explicit Screen(bool cached) {
        stage->color = 0xDDEEFF;
        stage->addChild(tp::testing::box(0, 180, 320, 60, "ground", 0x66AA44));
        stage->addChild(back);
        stage->addChild(front);
        clip->addFrame({tp::testing::box(0, 0, 30, 30, "", 0xFF0000)});
        clip->addFrame({tp::testing::box(5, 5, 40, 20, "", 0x00AA00), tp::testing::box(0, 25, 10, 10, "", 0x0000FF)});
        clip->setPosition(200, 40);
        stage->addChild(clip);
        group->addChild(inner);
        group->addChild(tp::testing::box(30, 0, 20, 40, "", 0x884488));
        group->setPosition(60, 120);
        stage->addChild(group);
        masked->setPosition(230, 110);
        maskHolder->addChild(maskPart);
        maskHolder->setPosition(230, 110);
        stage->addChild(maskHolder);
        masked->setMask(maskHolder);
        stage->addChild(masked);
        button->setFilters({BitmapFilter::glow(0xFFFF00, 0.8, 8, 8, 2)});
        button->setPosition(20, 20);
        stage->addChild(button);
        TextFormat f;
        f.size = 16;
        f.color = 0x223344;
        label->setDefaultTextFormat(f);
        label->setSize(140, 24);
        label->setText("Tower 12.5 m");
        label->setPosition(150, 200);
        stage->addChild(label);
        // The casts give the braced list one element type, which differing pointer types would not
        // deduce. The masked picture, the button and the label are left uncached in both passes.
        for (DisplayObject* o : {static_cast<DisplayObject*>(back.get()), static_cast<DisplayObject*>(front.get()),
                                 static_cast<DisplayObject*>(clip.get()), static_cast<DisplayObject*>(group.get())})
            o->setCacheAsBitmap(cached);
    }

    // Members are initialised in this order before the constructor body runs, so the body can use
    // them all. The shared pointers kept here also keep an object alive while it is out of the
    // tree, as `inner` is between its removal from the group and its return to the stage.
    StagePtr stage = Stage::create(320, 240);
    SpritePtr back = gradientBlob(90, 40);
    SpritePtr front = gradientBlob(120, 60);
    MovieClipPtr clip = MovieClip::create();
    SpritePtr group = Sprite::create();
    SpritePtr inner = tp::testing::box(0, 0, 25, 25, "", 0xFF8800);
    SpritePtr masked = gradientBlob(0, 0);
    SpritePtr maskHolder = Sprite::create();
    SpritePtr maskPart = tp::testing::box(0, 0, 30, 50, "", 0x000000);
    SpritePtr button = tp::testing::box(0, 0, 50, 24, "", 0x33CC66);
    TextFieldPtr label = TextField::create();
    Renderer renderer;
};

// How much of the frame may be drawn after a change: no box at all, more than nothing but less
// than the renderer's partial limit, or exactly the full frame.
enum class Expect { Nothing, Small, Whole };

struct Change {
    const char* what;
    void (*act)(Screen&);
    Expect expect;
    // What the drawn boxes must hold (frame pixels) for a small change: the object's
    // bounds before and after.
    DisplayObject* (*subject)(Screen&) = nullptr;
};

// The rows run top to bottom on one Screen and build on each other, so their order matters:
// `inner` has to be removed from the group before it is added elsewhere, and hidden before it is
// shown. The two large boxes near the end mark the limit: moving the ground from y 180 to 170
// touches 70 of 240 rows, about 0.29 of the frame, and stays partial, while the 300 by 200 box
// touches about 0.78 and turns whole.
const Change CHANGES[] = {
    {"nothing", [](Screen&) {}, Expect::Nothing},
    {"front blob moved", [](Screen& s) { s.front->setX(s.front->x() + 7); }, Expect::Small,
     [](Screen& s) -> DisplayObject* { return s.front.get(); }},
    {"back blob pulses larger", [](Screen& s) { s.back->setScaleX(1.08), s.back->setScaleY(1.08); }, Expect::Small,
     [](Screen& s) -> DisplayObject* { return s.back.get(); }},
    {"and smaller", [](Screen& s) { s.back->setScaleX(0.93), s.back->setScaleY(0.93); }, Expect::Small,
     [](Screen& s) -> DisplayObject* { return s.back.get(); }},
    {"front faded", [](Screen& s) { s.front->setAlpha(0.5); }, Expect::Small},
    {"front tinted", [](Screen& s) { s.front->setColorTransform(ColorTransform::tint(0x00C000)); }, Expect::Small},
    {"back raised over front", [](Screen& s) { s.stage->setChildIndex(s.back.get(), 2); }, Expect::Small},
    {"clip to frame 2", [](Screen& s) { s.clip->gotoAndStop(2); }, Expect::Small,
     [](Screen& s) -> DisplayObject* { return s.clip.get(); }},
    {"clip back to 1", [](Screen& s) { s.clip->gotoAndStop(1); }, Expect::Small},
    {"group moved", [](Screen& s) { s.group->setPosition(70, 115); }, Expect::Small,
     [](Screen& s) -> DisplayObject* { return s.group.get(); }},
    {"child inside the group moved", [](Screen& s) { s.inner->setY(8); }, Expect::Small},
    {"a glow on the group's child",
     [](Screen& s) { s.inner->setFilters({BitmapFilter::glow(0xFF00FF, 1, 10, 10, 3)}); }, Expect::Small},
    {"the group moved with it", [](Screen& s) { s.group->setX(76); }, Expect::Small,
     [](Screen& s) -> DisplayObject* { return s.group.get(); }},
    {"child removed", [](Screen& s) { s.group->removeChild(s.inner.get()); }, Expect::Small},
    {"child added elsewhere", [](Screen& s) { s.stage->addChild(s.inner); }, Expect::Small},
    {"and hidden", [](Screen& s) { s.inner->setVisible(false); }, Expect::Small},
    {"and shown", [](Screen& s) { s.inner->setVisible(true); }, Expect::Small},
    {"mask's child moved", [](Screen& s) { s.maskPart->setX(20); }, Expect::Small},
    {"mask moved", [](Screen& s) { s.maskHolder->setY(100); }, Expect::Small},
    {"masked picture moved", [](Screen& s) { s.masked->setX(240); }, Expect::Small},
    {"mask taken off", [](Screen& s) { s.masked->setMask(nullptr); }, Expect::Small},
    {"glowing button moved", [](Screen& s) { s.button->setX(26); }, Expect::Small,
     [](Screen& s) -> DisplayObject* { return s.button.get(); }},
    {"text changed", [](Screen& s) { s.label->setText("Tower 13 m"); }, Expect::Small},
    {"a new blob", [](Screen& s) { s.stage->addChild(gradientBlob(10, 150)); }, Expect::Small},
    {"two far apart", [](Screen& s) { s.button->setY(24), s.masked->setY(112); }, Expect::Small},
    {"everything moved", [](Screen& s) { s.stage->setX(3); }, Expect::Whole},
    {"stage colour", [](Screen& s) { s.stage->color = 0xFFFFFF; }, Expect::Whole},
    {"most of it", [](Screen& s) { s.stage->getChildAt(0)->setY(170); }, Expect::Small},
    {"a big one", [](Screen& s) { s.stage->addChild(tp::testing::box(0, 0, 300, 200, "", 0x808080, 0.3)); },
     Expect::Whole},
    {"resized", [](Screen& s) { s.stage->setSize(300, 240); }, Expect::Whole},
};

}  // namespace

// After each change the frame drawn only where it changed is the frame drawn whole, pixel
// for pixel; what is drawn is small for a small change (and holds the changed object where
// it was and where it is), nothing for none, and the whole frame where it cannot be told.
TEST(DamageRedraw, PartialFramesEqualWholeFrames) {
    for (bool cached : {false, true}) {
        Screen screen(cached);
        Renderer& r = screen.renderer;
        r.renderStage(*screen.stage);
        EXPECT_EQ(drawnArea(r), 320.0 * 240) << "the first frame is drawn whole";
        for (const Change& change : CHANGES) {
            const std::string what = std::string(change.what) + (cached ? " (cached)" : "");
            DisplayObject* subject = change.subject ? change.subject(screen) : nullptr;
            // The bounds have to be read before the change is applied, as the old place cannot be
            // asked for afterwards. Rows without a subject skip the coverage checks and get an
            // empty rectangle.
            const Rectangle before = subject ? subject->getBounds(nullptr) : Rectangle{};
            change.act(screen);
            const auto seen = pixelsOf(r.renderStage(*screen.stage));
            // Taken as a copy here, because the later whole render makes drawnBoxes describe that
            // render instead.
            const std::vector<Rectangle> boxes = r.drawnBoxes();
            // Read after the change, since one row resizes the stage: from then on the area is 300
            // * 240 = 72000, not 76800.
            const double frameArea = static_cast<double>(screen.stage->stageWidth()) * screen.stage->stageHeight();
            const double share = drawnArea(r) / frameArea;
            switch (change.expect) {
                case Expect::Nothing: EXPECT_TRUE(boxes.empty()) << what; break;
                case Expect::Small:
                    EXPECT_GT(share, 0) << what;
                    EXPECT_LT(share, Renderer::MAX_PARTIAL_SHARE) << what;
                    EXPECT_LE(boxes.size(), DamageRegion::MAX_BOXES) << what;
                    break;
                case Expect::Whole: EXPECT_EQ(share, 1) << what; break;
            }
            if (subject) {
                EXPECT_TRUE(covers(boxes, before)) << what << ": where it was";
                EXPECT_TRUE(covers(boxes, subject->getBounds(nullptr))) << what << ": where it is";
                // No more than a pad around the two, merged into a box or two.
                Rectangle both = before.unite(subject->getBounds(nullptr));
                both.inflate(12, 12);
                // Guards against boxes that are correct but wasteful. The front blob is about 62
                // by 52 with its stroke and moves by 7, so the union to be padded is about 69 by
                // 52; the factor 1.3 leaves room for rounding and for a split into two boxes.
                EXPECT_LE(drawnArea(r), both.width * both.height * 1.3) << what;
            }
            // Nothing changes between the two renders, so any difference comes from partial
            // drawing. The next row also starts from this whole frame, which keeps an error in one
            // row from showing up again in the following ones.
            r.redrawAll();
            const auto truth = pixelsOf(r.renderStage(*screen.stage));
            ASSERT_EQ(seen.size(), truth.size()) << what;
            const Difference d = compare(seen, truth, screen.stage->stageWidth());
            // std::hex stays in force for the rest of the message, so the coordinates, streamed
            // before it, print in decimal and both colours in hexadecimal.
            EXPECT_EQ(d.count, 0) << what << ": first at " << d.x << "," << d.y << " " << std::hex << d.seen
                                  << " drawn whole " << d.truth;
        }
        if (!cached) {
            const std::filesystem::path shots = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
            std::filesystem::create_directories(shots);
            cairo_surface_write_to_png(r.frame(), (shots / "damage-redraw-screen.png").c_str());
        }
    }
}

// A busy screen where a few things change at random each frame stays equal to the same
// screen drawn whole, frame after frame.
TEST(DamageRedraw, RandomChangesStayEqualToWholeFrames) {
    for (bool cached : {false, true}) {
        Screen screen(cached);
        std::vector<SpritePtr> blobs;
        // Two rows of six, spaced 50 apart while each blob is over 60 wide, so neighbours overlap.
        // The 3.3 * i term gives most of them fractional positions with soft edges: i = 7 lands at
        // x = 73.1, y = 90.
        for (int i = 0; i < 12; ++i) {
            const int row = i / 6;
            blobs.push_back(gradientBlob((i % 6) * 50.0 + 3.3 * i, row * 70.0 + 20));
            blobs.back()->setCacheAsBitmap(cached && i % 2 == 0);
            screen.stage->addChild(blobs.back());
        }
        // The fixed seed repeats the same changes on each run with a given standard library, so a
        // failing frame number can be reproduced.
        std::mt19937 random(19);
        std::uniform_real_distribution<double> unit(0, 1);
        Renderer& r = screen.renderer;
        r.renderStage(*screen.stage);
        long partial = 0;
        for (int frame = 0; frame < 120; ++frame) {
            for (int k = 0; k < 2; ++k) {
                // Both picks may hit the same blob, which then takes two changes within one frame.
                SpritePtr& b = blobs[static_cast<std::size_t>(random() % blobs.size())];
                switch (random() % 6) {
                    case 0: b->setX(b->x() + unit(random) * 6 - 3); break;
                    case 1: b->setScaleX(0.9 + unit(random) * 0.2), b->setScaleY(b->scaleX()); break;
                    case 2: b->setAlpha(0.4 + unit(random) * 0.6); break;
                    case 3: b->setRotation(unit(random) * 20 - 10); break;
                    // Yields indices 2 to 6, valid because the stage holds 21 children: nine from
                    // Screen and twelve blobs.
                    case 4: screen.stage->setChildIndex(b.get(), static_cast<int>(random() % 5) + 2); break;
                    default: b->setVisible(!b->visible()); break;
                }
            }
            const auto seen = pixelsOf(r.renderStage(*screen.stage));
            // A frame that draws nothing counts as partial too, for instance when only hidden
            // blobs were altered.
            if (drawnArea(r) < 320.0 * 240) ++partial;
            r.redrawAll();
            const auto truth = pixelsOf(r.renderStage(*screen.stage));
            const Difference d = compare(seen, truth, 320);
            ASSERT_EQ(d.count, 0) << "frame " << frame << (cached ? " (cached)" : "") << ": first at " << d.x << ","
                                  << d.y << " " << std::hex << d.seen << " drawn whole " << d.truth;
        }
        EXPECT_GT(partial, 60) << "most frames are drawn in part";
    }
}

// The region merges what lies close or overlaps, keeps far boxes apart, never holds more
// than MAX_BOXES, and stays inside the frame.
TEST(DamageRedraw, RegionMergesCloseBoxesAndKeepsFarOnesApart) {
    DamageRegion region;
    region.reset(1000, 800);
    region.add({10.2, 10.7, 20, 20});
    ASSERT_EQ(region.boxes().size(), 1u);
    EXPECT_EQ(region.boxes()[0], (Rectangle{10, 10, 21, 21})) << "rounded out to whole pixels";
    region.add({15, 15, 20, 20});  // overlapping: one box
    EXPECT_EQ(region.boxes().size(), 1u);
    region.add({600, 500, 30, 30});  // far: a box of its own
    EXPECT_EQ(region.boxes().size(), 2u);
    region.add({-50, 700, 100, 300});  // cut to the frame
    // x from -50 to 50 is cut to 0 to 50, and y from 700 to 1000 to 700 to 800, which leaves 50 by
    // 100.
    EXPECT_EQ(region.boxes().back(), (Rectangle{0, 700, 50, 100}));
    // Forty small boxes on a grid 120 by 150 apart, the last at 840, 600 and so inside the frame.
    // Most are far from each other, so the limit has to hold by merging boxes that closeness alone
    // would not join.
    for (int i = 0; i < 40; ++i) {
        const int row = i / 8;
        region.add({(i % 8) * 120.0, row * 150.0, 10, 10});
    }
    EXPECT_LE(region.boxes().size(), DamageRegion::MAX_BOXES);
    for (const auto& b : region.boxes()) {
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.right(), 1000);
        EXPECT_LE(b.bottom(), 800);
    }
    DamageRegion saturated;
    // The third argument is the share beyond which the region gives up on boxes. The first box is
    // 1600 of 10000 pixels; the second adds 3600, and 5200 is past half even if the two are kept
    // apart.
    saturated.reset(100, 100, 0.5);
    saturated.add({0, 0, 40, 40});
    EXPECT_FALSE(saturated.whole());
    saturated.add({40, 40, 60, 60});
    EXPECT_TRUE(saturated.whole()) << "past half the frame it is all of it";
    EXPECT_EQ(saturated.boxes(), (std::vector<Rectangle>{{0, 0, 100, 100}}));
}

namespace {

// A headless window that keeps what it was asked to show.
class RecordingBackend : public HeadlessBackend {
public:
    RecordingBackend() : HeadlessBackend(true) {}
    void present(Application& app, cairo_surface_t* frame) override {
        HeadlessBackend::present(app, frame);
        shown.push_back({});
        wholeFrames++;
    }
    void presentChanged(Application& app, cairo_surface_t* frame, const std::vector<Rectangle>& changed) override {
        // The qualified call goes straight to the base version. A plain present would dispatch to
        // the override above and log the frame a second time, as a whole one.
        HeadlessBackend::present(app, frame);
        shown.push_back(changed);
    }
    std::vector<std::vector<Rectangle>> shown;  // per frame shown: the boxes, or none for whole
    int wholeFrames = 0;
};

}  // namespace

// The window is sent only the boxes that changed, and the whole frame when the frame
// surface took changes it was not sent (a snapshot drawn between frames).
TEST(DamageRedraw, TheWindowIsSentTheChangedBoxes) {
    Settings settings;
    settings.headless = true;
    auto backend = std::make_unique<RecordingBackend>();
    // Taken before the move, because the application owns the backend afterwards; the pointer is
    // good for as long as `app` lives.
    RecordingBackend* window = backend.get();
    Application app(settings, std::move(backend), 400, 300);
    auto box = tp::testing::box(10, 10, 20, 20, "", 0x00FF00);
    app.stage().addChild(box);
    app.runFrames(3);
    // Three frames ran but one was shown: frames without a change are not sent to the window. The
    // counts below rest on this.
    ASSERT_EQ(window->shown.size(), 1u);
    box->setX(40);
    app.runFrames(3);
    ASSERT_EQ(window->shown.size(), 2u);
    ASSERT_FALSE(window->shown[1].empty());
    for (const Rectangle& b : window->shown[1]) EXPECT_LT(b.width * b.height, 400.0 * 300 / 4);
    // The box spans x 10 to 30 before and 40 to 60 after, yet the gap between must be covered too,
    // so this also expects the two nearby places to be joined.
    EXPECT_TRUE(covers(window->shown[1], {10, 10, 50, 20})) << "where it was and where it is";
    // The snapshot draws this move into the frame surface before any frame is sent. Boxes worked
    // out from the next frame alone would miss it, and the window would keep the box at 40.
    box->setX(100);
    const std::filesystem::path shots = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(shots);
    ASSERT_TRUE(app.saveSnapshot((shots / "damage-redraw-window.png").string()));
    app.runFrames(1);
    ASSERT_EQ(window->shown.size(), 3u);
    EXPECT_TRUE(window->shown[2].empty()) << "the snapshot's change goes out with the whole frame";
    // The box was last drawn at x = 100 and is moved to 0 in the same step, so the damage has to
    // come from where it was last painted, not from its present position.
    box->setVisible(false);
    box->setX(0);  // hidden: nothing to show but where it was
    app.runFrames(1);
    ASSERT_EQ(window->shown.size(), 4u);
    EXPECT_TRUE(covers(window->shown[3], {100, 10, 20, 20}));
    box->setY(50);  // moved while hidden: nothing changed on screen
    app.runFrames(2);
    EXPECT_EQ(window->shown.size(), 4u);
}
