/*
 * Runs the clip and bitmap helpers on small drawings whose results can be worked out by hand. The
 * clip tests set filters, colours or a rotation on boxes and read the properties or bounds back;
 * the bitmap tests sample pixels on either side of an expected edge. Sources made by bands() have
 * a different colour at each end, so a wrong scale, window or focus shows up as a wrong colour.
 * The PNG test goes the whole way round, from bitmap to text and back to pixels through Cairo.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frameworks/utils/ClipEffectsUtil.h"
#include "runtime/display/BitmapData.h"
#include "runtime/display/Sprite.h"
#include "testing/Artwork.h"
#include "testing/DispatcherFixture.h"

using fw::ClipEffectsUtil;
using rt::BitmapFilter;
using tp::testing::box;
using tp::testing::glowReaching;

namespace {

// Upright bands: red the first quarter, green the middle half, blue the last quarter.
rt::BitmapDataPtr bands(int w, int h) {
    // Starts fully transparent, and the three fills then cover the whole width: for w = 200 they
    // are 0..50, 50..150 and 150..200. Division by 4.0 keeps fractions, so widths that are a
    // multiple of 4 give sharp edges.
    auto b = std::make_shared<rt::BitmapData>(w, h, true, 0);
    b->fillRect({0, 0, w / 4.0, static_cast<double>(h)}, 0xFFFF0000);
    b->fillRect({w / 4.0, 0, w / 2.0, static_cast<double>(h)}, 0xFF00FF00);
    b->fillRect({w * 3 / 4.0, 0, w / 4.0, static_cast<double>(h)}, 0xFF0000FF);
    return b;
}

// Collects six bits per character and hands out a byte as soon as eight are there. For "YW" the
// values 24 and 22 make 1558 with 12 bits held; shifting right by 4 gives 97, the letter a, and 4
// bits wait for the next character. Bits left at the end are padding and are dropped. Old high
// bits may run out of the unsigned value, since the mask takes just the newest byte.
std::vector<unsigned char> fromBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        auto at = alphabet.find(c);
        if (at == std::string::npos) continue;  // line feeds and padding
        bits = bits << 6 | static_cast<unsigned>(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>(bits >> count & 0xFF));
        }
    }
    return out;
}

}  // namespace

// Three levels of clips show that the factor reaches grandchildren, and that each filter kind
// scales the fields it has: blur for all of these, distance for the shadow and the bevel.
TEST(ClipEffectsUtil, ScaleFiltersMultipliesBlursAndDistancesDownTheTree) {
    auto clip = box(0, 0, 10, 10);
    clip->setFilters({BitmapFilter::dropShadow(5, 45, 0, 1, 4, 4), BitmapFilter::glow(0xFF0000, 1, 3, 5)});
    auto child = box(0, 0, 5, 5);
    child->setFilters({BitmapFilter::bevel(2, 45, 0xFFFFFF, 1, 0, 1, 1, 2),
                       BitmapFilter::gradientGlow(7, 45, {0, 0xFFFFFF}, {0, 1}, {0, 255}, 2, 2)});
    auto grandchild = box(0, 0, 2, 2);
    grandchild->setFilters({BitmapFilter::blur(1, 3)});
    child->addChild(grandchild);
    clip->addChild(child);

    ClipEffectsUtil::scaleFilters(*clip, 2);
    const auto& own = clip->filters();
    EXPECT_EQ(own[0].blurX, 8);
    EXPECT_EQ(own[0].blurY, 8);
    EXPECT_EQ(own[0].distance, 10);
    EXPECT_EQ(own[1].blurX, 6);
    EXPECT_EQ(own[1].blurY, 10);
    EXPECT_EQ(child->filters()[0].distance, 4);
    EXPECT_EQ(child->filters()[0].blurY, 4);
    EXPECT_EQ(child->filters()[1].blurX, 4);
    EXPECT_EQ(child->filters()[1].distance, 7);  // a gradient glow keeps its distance
    EXPECT_EQ(grandchild->filters()[0].blurY, 6);
    EXPECT_EQ(own[0].color, 0u);  // colours, angles and strengths stay
    EXPECT_EQ(own[1].strength, 2);

    // With false the children are left out: the clip's distance goes from 10 back to 5, while the
    // child's stays at the 4 from the first call.
    ClipEffectsUtil::scaleFilters(*clip, 0.5, false);
    EXPECT_EQ(clip->filters()[0].distance, 5);
    EXPECT_EQ(child->filters()[0].distance, 4);
}

// Filters on one clip do not add up: each side grows by the largest reach found there. Two glows
// of 10 still give 10 per side, so 100 x 50 becomes 120 x 70. The shadow reaches 1 to the left and
// 11 to the right, hence a width of 1 + 100 + 11 = 112.
TEST(ClipEffectsUtil, FilterBoundsHoldTheWidestReachPerSide) {
    struct Case {
        const char* what;
        std::vector<BitmapFilter> filters;
        rt::Rectangle expected;
    };
    const Case cases[] = {
        {"none", {}, {0, 0, 100, 50}},
        {"one glow", {glowReaching(10)}, {-10, -10, 120, 70}},
        {"two glows", {glowReaching(10), glowReaching(10)}, {-10, -10, 120, 70}},
        {"glows of two sizes", {glowReaching(4), glowReaching(10)}, {-10, -10, 120, 70}},
        // No blur reaches 1; a shadow 10 to the right reaches 11 there.
        {"shadow", {BitmapFilter::dropShadow(10, 0, 0, 1, 0, 0)}, {-1, -1, 112, 52}},
    };
    auto base = rt::Sprite::create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = box(0, 0, 100, 50);
        clip->setFilters(c.filters);
        base->addChild(clip);
        EXPECT_EQ(ClipEffectsUtil::getFilterBounds(*base, *clip), c.expected);
        // Leaves the shared base empty for the next case.
        base->removeChild(clip);
    }
}

TEST(ClipEffectsUtil, FilterBoundsAreInTheBaseSpaceAndTakeChildrenOnlyWhenAsked) {
    auto base = rt::Sprite::create();
    auto clip = box(0, 0, 100, 50);
    clip->setPosition(20, 30);
    clip->setFilters({glowReaching(5)});
    auto child = box(0, 0, 10, 10);
    child->setPosition(95, 45);
    child->setFilters({glowReaching(20)});
    clip->addChild(child);
    base->addChild(clip);
    // The clip with its child covers (20, 30)..(125, 85) in the base; its glow adds 5, the
    // child's glow 20 around the child's (115, 75)..(125, 85).
    EXPECT_EQ(ClipEffectsUtil::getFilterBounds(*base, *clip), (rt::Rectangle{15, 25, 115, 65}));
    // The child's glow spans (95, 55)..(145, 105). Joined with the clip's own (15, 25)..(130, 90),
    // that ends at (145, 105), which is 130 x 80 from the same corner.
    EXPECT_EQ(ClipEffectsUtil::getFilterBounds(*base, *clip, true), (rt::Rectangle{15, 25, 130, 80}));
}

// The clip starts with alpha and red multipliers other than 1, so a helper that replaced the whole
// transform instead of its own fields would be noticed.
TEST(ClipEffectsUtil, ColourBrightnessAndDropShadowChangeOnlyWhatTheySay) {
    auto clip = box(0, 0, 10, 10);
    rt::ColorTransform half;
    half.alphaMultiplier = 0.5;
    half.redMultiplier = 0.8;
    clip->setColorTransform(half);

    // Brightness 0.5 becomes an offset of 0.5 * 255 = 127.5 on the colour channels and leaves the
    // multipliers alone.
    ClipEffectsUtil::setBrightness(*clip, 0.5);
    EXPECT_EQ(clip->colorTransform().redOffset, 127.5);
    EXPECT_EQ(clip->colorTransform().blueOffset, 127.5);
    EXPECT_EQ(clip->colorTransform().redMultiplier, 0.8);
    EXPECT_EQ(clip->colorTransform().alphaMultiplier, 0.5);

    // Zero multipliers wipe out the clip's own colours, so the offsets alone make the new colour;
    // alpha keeps its 0.5.
    ClipEffectsUtil::setColor(*clip, 0x336699);
    const auto& ct = clip->colorTransform();
    EXPECT_EQ(ct.redMultiplier, 0);
    EXPECT_EQ(ct.greenMultiplier, 0);
    EXPECT_EQ(ct.redOffset, 0x33);
    EXPECT_EQ(ct.greenOffset, 0x66);
    EXPECT_EQ(ct.blueOffset, 0x99);
    EXPECT_EQ(ct.alphaMultiplier, 0.5);
    rt::BitmapData painted(10, 10, true, 0);
    // The transform is handed to draw and must count once: 0.5 * 255 is about 128, whereas
    // applying it twice would give about 64.
    painted.draw(*clip, {}, &ct);
    const std::uint32_t px = painted.getPixel32(5, 5);
    EXPECT_NEAR(static_cast<int>(px >> 24), 128, 1);
    // Half alpha costs a little precision in the premultiplied picture.
    EXPECT_NEAR(static_cast<int>(px >> 16 & 0xFF), 0x33, 2);
    EXPECT_NEAR(static_cast<int>(px >> 8 & 0xFF), 0x66, 2);
    EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x99, 2);

    auto plain = box(0, 0, 10, 10);
    // The 6 becomes the distance and the 3 both blurs, with angle 45 and opaque black filled in.
    // On a clip that already has a filter, as further down, the shadow goes behind it in the list.
    ClipEffectsUtil::addDropShadow(*plain, 6, 3);
    ASSERT_EQ(plain->filters().size(), 1u);
    const BitmapFilter expected = BitmapFilter::dropShadow(6, 45, 0, 1, 3, 3, 1, 3);
    EXPECT_EQ(plain->filters()[0], expected);
    plain->setFilters({glowReaching(3)});
    ClipEffectsUtil::addDropShadow(*plain, 6, 3);
    ASSERT_EQ(plain->filters().size(), 2u);
    EXPECT_EQ(plain->filters()[0], glowReaching(3));
    EXPECT_EQ(plain->filters()[1], expected);
}

// Turning a clip about a point other than its origin has to move its position too. The cases cover
// a turn from 170 to -170, across the half circle, and one with no turn at all. The uneven scale
// of 1.5 must come through unchanged.
TEST(ClipEffectsUtil, RotateAboutKeepsTheAnchorInPlace) {
    struct Case {
        double startRotation, endRotation;
        rt::Point anchor;
    };
    const Case cases[] = {{0, 90, {60, 40}}, {30, -45, {10, 10}}, {170, -170, {0, 0}}, {0, 0, {5, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endRotation);
        auto parent = rt::Sprite::create();
        auto clip = box(0, 0, 40, 20);
        clip->setScaleX(1.5);
        clip->setPosition(50, 30);
        clip->setRotation(c.startRotation);
        parent->addChild(clip);
        // Taken before the turn, while the old transform still holds: this is the spot of the clip
        // that lies under the anchor. Mapped back afterwards, it must land on the anchor again.
        const rt::Point local = clip->globalToLocal(c.anchor);
        ClipEffectsUtil::rotateAbout(*clip, c.anchor, c.endRotation);
        EXPECT_NEAR(clip->rotation(), c.endRotation, 1e-9);
        EXPECT_DOUBLE_EQ(clip->scaleX(), 1.5);
        const rt::Point back = clip->localToGlobal(local);
        EXPECT_NEAR(back.x, c.anchor.x, 1e-9);
        EXPECT_NEAR(back.y, c.anchor.y, 1e-9);
    }
}

TEST(ClipEffectsUtil, CutShapeAndCopyAlphaTakeAlphaFromOneAndColourFromTheOther) {
    rt::BitmapData source(20, 20, false, 0xFFCC3300);
    auto shape = rt::Shape::create();
    shape->graphics().beginFill(0);
    shape->graphics().drawRect(0, 0, 10, 20);
    shape->setX(5);  // drawn with its own transform
    // The shape is 10 wide and moved by 5, so it keeps columns 5 to 14 of the source. Column 14
    // would be empty if the shape's position were ignored. The source has no alpha, but the result
    // needs it for the parts cut away.
    auto cut = ClipEffectsUtil::cutShapeFromBitmapData(source, *shape);
    EXPECT_TRUE(cut->transparent());
    EXPECT_EQ(cut->getPixel32(2, 10), 0u);
    EXPECT_EQ(cut->getPixel32(8, 10), 0xFFCC3300u);
    EXPECT_EQ(cut->getPixel32(14, 10), 0xFFCC3300u);
    EXPECT_EQ(cut->getPixel32(17, 10), 0u);

    rt::BitmapData alpha(20, 20, true, 0);
    alpha.fillRect({0, 0, 20, 10}, 0x80000000);
    rt::BitmapData dest(20, 20, true, 0xFF0000FF);
    // Just the alpha moves: the black of the upper half does not replace the blue. In the lower
    // half alpha becomes 0, and such a pixel reads as 0 with its blue gone.
    ClipEffectsUtil::copyAlphaChannel(alpha, dest);
    EXPECT_EQ(dest.getPixel32(5, 5) >> 24, 0x80u);
    EXPECT_EQ(dest.getPixel32(5, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(dest.getPixel32(5, 15), 0u);
}

// The source is scaled until it covers the wanted size, and the surplus is cut off around the
// focus. A side of 0 follows from the other by the source's proportions, so width 50 gives height
// 25. The window stays inside the source: focus 20 would start it at -30, so it starts at 0, and
// focus 400 moves it to 100..200.
TEST(ClipEffectsUtil, CropCoversTheSizeAroundTheFocus) {
    const auto sourcePtr = bands(200, 100);  // red 0..50, green 50..150, blue 150..200
    const rt::BitmapData& source = *sourcePtr;
    struct Case {
        const char* what;
        int width, height;
        // Given in source pixels; without a value the middle of the source is used.
        std::optional<rt::Point> focus;
        int outW, outH;
        std::uint32_t left, middle, right;  // colours at a tenth, half and nine tenths across
    };
    const Case cases[] = {
        {"middle square", 100, 100, std::nullopt, 100, 100, 0x00FF00, 0x00FF00, 0x00FF00},
        {"width only", 50, 0, std::nullopt, 50, 25, 0xFF0000, 0x00FF00, 0x0000FF},
        {"height only", 0, 50, std::nullopt, 100, 50, 0xFF0000, 0x00FF00, 0x0000FF},
        {"neither", 0, 0, std::nullopt, 200, 100, 0xFF0000, 0x00FF00, 0x0000FF},
        {"focus on the left", 100, 100, rt::Point{20, 50}, 100, 100, 0xFF0000, 0x00FF00, 0x00FF00},
        {"focus past the right", 100, 100, rt::Point{400, 50}, 100, 100, 0x00FF00, 0x0000FF, 0x0000FF},
        {"wide strip", 400, 100, std::nullopt, 400, 100, 0xFF0000, 0x00FF00, 0x0000FF},  // scaled up by 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = ClipEffectsUtil::crop(source, c.width, c.height, c.focus);
        ASSERT_EQ(out->width(), c.outW);
        ASSERT_EQ(out->height(), c.outH);
        const int y = c.outH / 2;
        // Samples keep away from the outer edges. For the focus on the left, column 10 is source
        // column 10, red, and column 50 is source column 50, the first green one.
        EXPECT_EQ(out->getPixel(c.outW / 10, y), c.left);
        EXPECT_EQ(out->getPixel(c.outW / 2, y), c.middle);
        EXPECT_EQ(out->getPixel(c.outW * 9 / 10, y), c.right);
        EXPECT_EQ(out->getPixel32(c.outW / 2, y) >> 24, 0xFFu);
    }

    rt::BitmapData dest(50, 100, true, 0xFFFFFFFF);
    ClipEffectsUtil::cropTo(source, dest);  // scaled by 1, the middle 50 columns: all green
    EXPECT_EQ(dest.getPixel(1, 50), 0x00FF00u);
    EXPECT_EQ(dest.getPixel(48, 50), 0x00FF00u);
    rt::BitmapData over(40, 10, true, 0xFFFFFFFF);
    rt::BitmapData small(10, 10, true, 0);
    small.fillRect({0, 0, 10, 5}, 0xFF000000);
    // The 10 x 10 source grows to 40 x 40 and its middle 10 rows are used. Its black part ends at
    // scaled row 20, which is row 5 here. The picture is painted over what dest holds, so a caller
    // wanting a clear background must clear it first.
    ClipEffectsUtil::cropTo(small, over);  // scaled by 4: its transparent half leaves white
    EXPECT_EQ(over.getPixel32(20, 1), 0xFF000000u);
    EXPECT_EQ(over.getPixel32(20, 8), 0xFFFFFFFFu);
}

// The smaller of the two ratios wins, so both limits hold: for 100 x 20 the ratios are 0.25 and
// 0.1, giving 40 x 20. A limit of 0 does not count, so 300 x 0 gives 300 x 150.
TEST(ClipEffectsUtil, ScaleFitsInsideTheLimitsAndLogsItsSteps) {
    tp::testing::TraceLines trace;
    const auto sourcePtr = bands(400, 200);
    const rt::BitmapData& source = *sourcePtr;
    struct Case {
        int maxW, maxH, outW, outH;
    };
    const Case cases[] = {{100, 100, 100, 50},   {100, 20, 40, 20}, {1000, 100, 200, 100},
                          {200, 1000, 200, 100}, {0, 50, 100, 50},  {300, 0, 300, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxW) + "x" + std::to_string(c.maxH));
        auto out = ClipEffectsUtil::scale(source, c.maxW, c.maxH);
        EXPECT_EQ(out->width(), c.outW);
        EXPECT_EQ(out->height(), c.outH);
        EXPECT_EQ(out->getPixel(c.outW / 10, c.outH / 2), 0xFF0000u);
        EXPECT_EQ(out->getPixel(c.outW * 9 / 10, c.outH / 2), 0x0000FFu);
    }

    // The loop above has logged its own steps; they must go before one call's lines can be
    // compared exactly.
    trace.lines.clear();
    auto out = ClipEffectsUtil::scale(source, 100, 100);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"ClipEffectsUtil.scale", "  About to calc scale",
                                                     "  About to create dest at 100x50 (0.25)", "  About to draw"}));

    const auto fitsPtr = bands(50, 50);
    const rt::BitmapData& fits = *fitsPtr;
    // A source that already fits is not enlarged, yet the result is a bitmap of its own and not
    // the source itself.
    auto copy = ClipEffectsUtil::scale(fits, 100, 100);
    ASSERT_NE(copy.get(), &fits);
    ASSERT_EQ(copy->width(), 50);
    for (int x = 0; x < 50; x += 7) EXPECT_EQ(copy->getPixel32(x, 25), fits.getPixel32(x, 25));
}

TEST(ClipEffectsUtil, PngBase64DecodesToTheSamePixels) {
    EXPECT_EQ(ClipEffectsUtil::bitmapDataToPNGBase64(nullptr), "");

    const auto sourcePtr = bands(60, 40);
    rt::BitmapData& source = *sourcePtr;
    // A half-transparent pixel among opaque ones shows whether alpha survives the PNG.
    source.setPixel32(3, 3, 0x80FFFFFF);
    const std::string text = ClipEffectsUtil::bitmapDataToPNGBase64(&source);
    // Eleven characters hold 66 bits: the 8 signature bytes and the two top bits of the zero byte
    // that follows.
    EXPECT_EQ(text.rfind("iVBORw0KGgo", 0), 0u);  // the PNG signature
    // Every line ended by a line feed must be full, with 76 characters; what remains after the
    // last feed may be shorter. start ends up as the beginning of that rest.
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        EXPECT_EQ(nl - start, 76u);
        start = nl + 1;
    }
    EXPECT_LE(text.size() - start, 76u);
    EXPECT_GT(start, 0u);  // more than one line

    // Cairo asks for the data in pieces, so the position has to be kept between calls. The
    // callback is a plain function pointer and cannot capture, which is why the reader travels
    // through the closure argument.
    struct Reader {
        std::vector<unsigned char> bytes;
        std::size_t at = 0;
    } reader{fromBase64(text)};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // Cairo expects exactly the length it asked for, so a text that ends too early must be
            // reported as an error and not filled up.
            if (r->at + length > r->bytes.size()) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes.data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    rt::BitmapData decoded(60, 40, true, 0);
    cairo_t* cr = cairo_create(decoded.surface());
    cairo_set_source_surface(cr, png, 0, 0);
    // SOURCE replaces colour and alpha together instead of blending with what is there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    cairo_surface_mark_dirty(decoded.surface());
    // One point for the half-transparent pixel and one in each band, the last on the bottom row.
    for (auto [x, y] : {std::pair{3, 3}, {5, 20}, {30, 20}, {55, 39}})
        EXPECT_EQ(decoded.getPixel32(x, y), source.getPixel32(x, y)) << x << "," << y;
}
