/*
 * Rips display objects through the static Rasteriser and compares the texture's size, offset, name
 * and pixels with hand-worked values. A rip scales and draws an object for a moment, so several
 * tests also check that its filters, parent, index and transform are as before. The global scale
 * and the state set by init and finishedRipping are static, so each test sets what it needs before
 * it rips. Traced lines stand as evidence where a call is refused or has nothing to draw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "frameworks/graphics/Rasteriser.h"
#include "runtime/display/Bitmap.h"
#include "testing/Artwork.h"
#include "testing/DispatcherFixture.h"
#include "testing/RasteriserFixture.h"

using fw::Rasteriser;
using tp::testing::box;
using tp::testing::glowReaching;

namespace {

// Pixels are 32-bit ARGB in an unsigned type, so the shift brings in zeros and leaves an alpha
// from 0 to 255.
std::uint32_t alphaAt(const rt::BitmapData& b, int x, int y) { return b.getPixel32(x, y) >> 24; }

class RasteriserRip : public tp::testing::RasteriserTest {};

}  // namespace

TEST(RasteriserStatic, ConstructingFailsWithItsMessage) {
    try {
        Rasteriser r;
        // FAIL returns from the test, so a constructor that comes back is reported instead of
        // passing without a check.
        FAIL() << "constructed";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Cannot construct rasteriser instance. Call static methods directly.");
    }
}

// Texture size and offset for a 50 × 20 box, by global scale, filters and filter mode.
TEST_F(RasteriserRip, SizesAndOffsetsFollowScaleFiltersAndMode) {
    struct Case {
        const char* what;
        double scale;
        bool ownGlow;    // a glow reaching 10 on the box
        bool childGlow;  // a 10 × 10 child at (10, 5) with a glow reaching 12
        std::int32_t mode;
        // Applied to x alone. The scaleY of the box stays 1, so a value of 2 widens the texture
        // and leaves its height.
        double ownScaleX;
        int width, height, offsetX, offsetY;
    };
    // A glow adds its reach on both sides: 50 + 2 × 10 = 70 wide, with the offset at -10. The
    // child spans x 10 to 20 and y 5 to 15; with reach 12 that is -2 to 32 and -7 to 27. Joined
    // with the box this gives x -2 to 50 and y -7 to 27, so 52 × 34 at (-2, -7).
    const Case cases[] = {
        {"plain", 1, false, false, Rasteriser::ALL_FILTERS, 1, 50, 20, 0, 0},
        {"scale 2", 2, false, false, Rasteriser::ALL_FILTERS, 1, 100, 40, 0, 0},
        {"scale 0.5", 0.5, false, false, Rasteriser::ALL_FILTERS, 1, 25, 10, 0, 0},
        {"own glow", 1, true, false, Rasteriser::ALL_FILTERS, 1, 70, 40, -10, -10},
        {"own glow, own only", 1, true, false, Rasteriser::PARENT_FILTERS_ONLY, 1, 70, 40, -10, -10},
        {"own glow ignored", 1, true, false, Rasteriser::NO_FILTERS, 1, 50, 20, 0, 0},
        // The glow's blur doubles with the scale: reach 2 × 9 + 1.
        {"own glow at scale 2", 2, true, false, Rasteriser::ALL_FILTERS, 1, 138, 78, -19, -19},
        {"child glow", 1, false, true, Rasteriser::ALL_FILTERS, 1, 52, 34, -2, -7},
        {"child glow not asked", 1, false, true, Rasteriser::PARENT_FILTERS_ONLY, 1, 50, 20, 0, 0},
        // The object's own scale counts once.
        {"own scale", 1, false, false, Rasteriser::ALL_FILTERS, 2, 100, 20, 0, 0},
        {"own and global scale", 2, false, false, Rasteriser::ALL_FILTERS, 2, 200, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scale is static and would carry over from the case before, so every case sets its
        // own before the rip.
        Rasteriser::setScale(c.scale);
        auto clip = box(0, 0, 50, 20);
        clip->setScaleX(c.ownScaleX);
        if (c.ownGlow) clip->setFilters({glowReaching(10)});
        // Declared outside the branch so that the child's filters can be checked after the rip. It
        // stays null in cases without a child.
        rt::SpritePtr child;
        if (c.childGlow) {
            child = box(0, 0, 10, 10);
            child->setPosition(10, 5);
            child->setFilters({glowReaching(12)});
            clip->addChild(child);
        }
        // Taken before the rip, because filters have to grow with the scale while drawing and must
        // then return to these values.
        const auto ownFilters = clip->filters();
        auto t = Rasteriser::ripToTexture(clip, "box", true, c.mode);
        // The checks below dereference the texture, so a null result has to end the test here.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), c.width);
        EXPECT_EQ(t->height(), c.height);
        EXPECT_EQ(t->offsetX, c.offsetX);
        EXPECT_EQ(t->offsetY, c.offsetY);
        EXPECT_EQ(t->name, "box");
        EXPECT_EQ(t->frame, 0);
        // The rip leaves the object as it was.
        EXPECT_EQ(clip->scaleX(), c.ownScaleX);
        EXPECT_EQ(clip->scaleY(), 1);
        EXPECT_EQ(clip->filters(), ownFilters);
        if (child) {
            EXPECT_EQ(child->filters(), std::vector<rt::BitmapFilter>{glowReaching(12)});
        }
        EXPECT_EQ(Rasteriser::getTextureCount(), 0);  // not cached
    }
}

// The box runs from -10.5 to 9.75, so its width of 20.25 needs 21 pixels. The offset is cut
// towards zero: -10.5 gives -10, where rounding down would give -11.
TEST_F(RasteriserRip, FractionalBoundsRoundUpInSizeAndTruncateInOffset) {
    auto clip = box(-10.5, -5.25, 20.25, 10);
    auto t = Rasteriser::ripToTexture(clip, "frac");
    EXPECT_EQ(t->width(), 21);
    EXPECT_EQ(t->height(), 10);
    EXPECT_EQ(t->offsetX, -10);
    EXPECT_EQ(t->offsetY, -5);
}

// Multiplying by 1.7 and dividing again can leave rounding errors, and five rips in a row would
// add them up. The comparison is therefore exact, with no tolerance.
TEST_F(RasteriserRip, FiltersAtAnUnevenScaleComeBackExactly) {
    Rasteriser::setScale(1.7);
    auto clip = box(0, 0, 30, 30);
    const auto shadow = rt::BitmapFilter::dropShadow(3.3, 45, 0, 1, 4.1, 4.1);
    clip->setFilters({shadow});
    for (int i = 0; i < 5; ++i) Rasteriser::ripToTexture(clip, "again");
    EXPECT_EQ(clip->filters(), std::vector<rt::BitmapFilter>{shadow});
}

TEST_F(RasteriserRip, PixelsShowTheObjectScaledWithItsFilters) {
    Rasteriser::setScale(2);
    auto clip = box(0, 0, 10, 10, 0xFF0000);
    clip->graphics().beginFill(0x0000FF);
    // The second square lies right of the first, so the object is 20 × 10 and its texture at scale
    // 2 is 40 × 20.
    clip->graphics().drawRect(10, 0, 10, 10);
    auto t = Rasteriser::ripToTexture(clip, "two", true, Rasteriser::NO_FILTERS);
    ASSERT_EQ(t->width(), 40);
    // Texture x 5 is object x 2.5, in the red half. Texture x 35 is 17.5, in the blue half.
    EXPECT_EQ(t->getPixel32(5, 10), 0xFFFF0000u);
    EXPECT_EQ(t->getPixel32(35, 10), 0xFF0000FFu);

    // The object's own colour transform counts once.
    Rasteriser::setScale(1);
    auto dimmed = box(0, 0, 10, 10, 0xFF0000);
    rt::ColorTransform halfRed;
    halfRed.redMultiplier = 0.5;
    dimmed->setColorTransform(halfRed);
    // Half of 255 is 127.5, so 127 and 128 both pass. A transform applied twice would give about
    // 64.
    EXPECT_NEAR(static_cast<int>(Rasteriser::ripToTexture(dimmed, "dim")->getPixel(5, 5) >> 16), 0x80, 1);

    auto glowing = box(0, 0, 20, 20, 0xFFFFFF);
    glowing->setFilters({glowReaching(10, 0xFF0000)});
    auto g = Rasteriser::ripToTexture(glowing, "glow");
    // 20 + 2 × 10 = 40, which puts the box itself at texture pixels 10 to 29 on both axes.
    ASSERT_EQ(g->width(), 40);
    EXPECT_EQ(g->getPixel32(20, 20), 0xFFFFFFFFu);  // the object itself, 10 px in
    EXPECT_GT(alphaAt(*g, 6, 20), 0u);              // the glow beside it is inside the texture
    // The glow is partly transparent here, so alpha is masked off and the colour alone is
    // compared.
    EXPECT_EQ(g->getPixel32(6, 20) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(RasteriserRip, TheObjectReturnsToItsParentIndexAndVisibility) {
    auto parent = rt::Sprite::create();
    for (int i = 0; i < 5; ++i) parent->addChild(rt::Sprite::create());
    auto clip = box(0, 0, 8, 8, 0x00FF00);
    clip->setPosition(30, 40);
    // Index 3 has siblings on both sides. Had the rip put the object back with a plain addChild,
    // it would end at index 5.
    parent->addChildAt(clip, 3);
    clip->setVisible(false);
    stage->addChild(parent);

    auto t = Rasteriser::ripToTexture(clip, "hidden");
    EXPECT_EQ(parent->getChildIndex(clip.get()), 3);
    EXPECT_EQ(parent->numChildren(), 6);
    EXPECT_EQ(clip->parent(), parent.get());
    EXPECT_EQ(clip->stage(), stage.get());
    EXPECT_FALSE(clip->visible());
    EXPECT_EQ(t->getPixel32(4, 4), 0xFF00FF00u);  // drawn although hidden
    // Offsets are the box's place in the parent: a bitmap there stands in for the object.
    EXPECT_EQ(t->offsetX, 30);
    EXPECT_EQ(t->offsetY, 40);

    // An object without a parent must come back without one, not attached to a helper used for
    // drawing.
    auto loose = box(0, 0, 4, 4);
    Rasteriser::ripToTexture(loose, "loose");
    EXPECT_EQ(loose->parent(), nullptr);
}

// Position, rotation and alpha are left out of the drawing and must be back on the object
// afterwards. With the turn kept, the texture would be about 50 × 50 instead of 50 × 20.
TEST_F(RasteriserRip, CleanRipsDrawAtTheOriginUnturnedAndOpaque) {
    auto clip = box(0, 0, 50, 20, 0x0000FF);
    clip->setPosition(30, 40);
    clip->setRotation(45);
    clip->setAlpha(0.25);
    auto t = Rasteriser::ripToTextureClean(clip, "clean");
    EXPECT_EQ(t->width(), 50);
    EXPECT_EQ(t->height(), 20);
    EXPECT_EQ(t->offsetX, 0);
    EXPECT_EQ(t->offsetY, 0);
    EXPECT_EQ(t->getPixel32(45, 15), 0xFF0000FFu);
    EXPECT_DOUBLE_EQ(clip->x(), 30);
    EXPECT_DOUBLE_EQ(clip->y(), 40);
    EXPECT_NEAR(clip->rotation(), 45, 1e-9);
    EXPECT_DOUBLE_EQ(clip->alpha(), 0.25);

    // The plain rip keeps the turn and the alpha.
    auto turned = Rasteriser::ripToTexture(clip, "turned");
    // Turned by 45 degrees, the box is (50 + 20) × 0.707, about 49.5 high, against 20 when
    // unturned.
    EXPECT_GT(turned->height(), 40);
    // The centre lies inside the turned box. Its alpha is a quarter of 255, about 0x40, so 0x50
    // leaves room for rounding while an opaque pixel fails.
    EXPECT_LT(alphaAt(*turned, turned->width() / 2, turned->height() / 2), 0x50u);
}

TEST_F(RasteriserRip, OverATextureKeepsWhatTheDrawingLeavesAndClipRectsCut) {
    // Opaque green and larger than the drawing, so pixels outside the 10 × 10 box show whether the
    // old content survives.
    auto base = std::make_shared<fw::RasterTexture>(20, 20, true, 0xFF00FF00);
    auto clip = box(0, 0, 10, 10, 0xFF0000);
    auto same = Rasteriser::ripOverTexture(base, clip, "over");
    // The texture passed in is drawn on and returned, so other holders of it see the new pixels
    // and the new name.
    EXPECT_EQ(same, base);
    EXPECT_EQ(base->width(), 20);
    EXPECT_EQ(base->getPixel32(5, 5), 0xFFFF0000u);
    EXPECT_EQ(base->getPixel32(15, 15), 0xFF00FF00u);
    EXPECT_EQ(base->name, "over");

    // The clip rectangle limits what is drawn, not the size: the texture stays 10 wide and its
    // right half is transparent.
    rt::Rectangle left{0, 0, 5, 10};
    auto cut = Rasteriser::ripToTexture(clip, "cut", true, Rasteriser::ALL_FILTERS, false, left);
    EXPECT_EQ(cut->width(), 10);
    EXPECT_EQ(cut->getPixel32(2, 5), 0xFFFF0000u);
    EXPECT_EQ(cut->getPixel32(7, 5), 0u);

    auto opaque = Rasteriser::ripToTexture(box(0, 0, 4, 4), "opaque", false);
    EXPECT_FALSE(opaque->transparent());
    EXPECT_TRUE(fw::RasterTexture(2, 2).getPixel32(0, 0) == 0xFFFFFFFFu);  // made directly: opaque white
}

TEST_F(RasteriserRip, AnEmptyObjectGivesASinglePixelAndSaysSo) {
    // Has to exist before the rip to catch the line that the rip writes.
    tp::testing::TraceLines trace;
    auto t = Rasteriser::ripToTexture(rt::Sprite::create(), "empty");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 1);
    EXPECT_EQ(t->height(), 1);
    EXPECT_EQ(t->getPixel32(0, 0), 0u);
    // Stops the test when nothing was traced, since the next line reads the first entry.
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_NE(trace.lines[0].find("empty has no size"), std::string::npos);
}

// Both rip calls return null after finishedRipping, trace one line each and leave the cache empty.
// A new init with the stage makes ripping possible again.
TEST_F(RasteriserRip, NoRipAfterFinishingOrBeforeInit) {
    tp::testing::TraceLines trace;
    Rasteriser::finishedRipping();
    EXPECT_EQ(Rasteriser::ripToTexture(box(0, 0, 5, 5), "late"), nullptr);
    EXPECT_EQ(Rasteriser::ripToLibrary(box(0, 0, 5, 5), "late"), nullptr);
    EXPECT_EQ(Rasteriser::getTextureCount(), 0);
    EXPECT_EQ(trace.lines.size(), 2u);
    Rasteriser::init(stage);
    EXPECT_NE(Rasteriser::ripToTexture(box(0, 0, 5, 5), "again"), nullptr);
}

// The accepted 1.5 writes no line and survives the three refused values. NaN needs its own case
// because a comparison such as scale <= 0 is false for it.
TEST_F(RasteriserRip, BadScalesAreRefused) {
    tp::testing::TraceLines trace;
    Rasteriser::setScale(1.5);
    Rasteriser::setScale(0);
    Rasteriser::setScale(-2);
    Rasteriser::setScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Rasteriser::scale(), 1.5);
    EXPECT_EQ(trace.lines.size(), 3u);
}

// "low" blends no edge and scales bitmaps by nearest pixel; the other names blend edges,
// and smooth bitmaps that ask for it.
TEST_F(RasteriserRip, QualityNamesDecideEdgesAndBitmapScaling) {
    auto clip = rt::Sprite::create();
    clip->graphics().beginFill(0x3366CC);
    // The fractional radius makes the outline cut through pixels. The circle ends at x 37.3 and
    // the picture starts at 50, so the two can be counted apart.
    clip->graphics().drawCircle(20, 20, 17.3);
    clip->graphics().endFill();
    auto checker = std::make_shared<rt::BitmapData>(4, 4, false, 0xFF000000);
    // Neighbours differ in both directions and red is 0 or 255 in the source, so a value in
    // between can come from blending alone.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2) checker->setPixel32(x, y, 0xFFFFFFFF);
    auto picture = rt::Bitmap::create(checker, true);
    picture->setPosition(50, 0);
    picture->setScaleX(8.5);
    picture->setScaleY(8.5);
    clip->addChild(picture);

    struct Case {
        const char* quality;
        bool blended;
    };
    const Case cases[] = {{"low", false}, {"LOW", false}, {"medium", true}, {"high", true}, {"best", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        auto t = Rasteriser::ripToTexture(clip, "q", true, Rasteriser::ALL_FILTERS, false, std::nullopt, c.quality);
        ASSERT_NE(t, nullptr);
        const rt::BitmapData& b = *t;
        int partialEdge = 0, greyInPicture = 0;
        // Adds 1 for a pixel that is neither empty nor opaque, which is what a blended outline
        // leaves.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) partialEdge += alphaAt(b, x, y) != 0 && alphaAt(b, x, y) != 255;
        for (int y = 0; y < 34; ++y)
            for (int x = 50; x < 84; ++x) {
                const std::uint32_t red = (b.getPixel32(x, y) >> 16) & 0xFF;
                greyInPicture += red != 0 && red != 255;
            }
        // The folder has to exist before the PNG is saved; an existing one is no error. The images
        // are for looking at, and no check reads them.
        std::filesystem::create_directories(std::string(TP_BINARY_DIR) + "/snapshots");
        t->savePng(std::string(TP_BINARY_DIR) + "/snapshots/rip-quality-" + c.quality + ".png");
        // Works both ways: "low" must give no such pixel at all, the other names at least one.
        EXPECT_EQ(partialEdge > 0, c.blended) << partialEdge;
        EXPECT_EQ(greyInPicture > 0, c.blended) << greyInPicture;
    }
}
