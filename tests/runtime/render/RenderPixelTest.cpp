/*
 * Renders small scenes and checks single pixels of the result: gradients, masks, group alpha,
 * colour transforms, filters, cached pictures, culling, snapshots and mitred strokes. Most tests
 * share a fixture that gives each of them a fresh 200 by 200 stage and renderer; they build a
 * tree, call frame() and read colours at chosen points. Sample points sit where a likely mistake
 * would give a clearly different colour, and tolerances absorb antialiasing and rounding. The
 * snapshot test instead goes through a headless application and reads the written PNG back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Bitmap.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/render/Renderer.h"
#include "testing/Boxes.h"

using namespace rt;

namespace {

struct Rgba {
    int r, g, b, a;
};

// Straight colour of a frame pixel.
Rgba pixel(cairo_surface_t* s, int x, int y) {
    // The surface stores colours multiplied by alpha, so each channel is divided back out with
    // integer truncation: alpha 128 with a stored red of 64 gives 64 * 255 / 128 = 127. At alpha
    // 255 the values pass through unchanged, and alpha 0 returns 0 rather than dividing by zero.
    cairo_surface_flush(s);
    auto* p = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    std::uint32_t v = p[x];
    int a = v >> 24;
    auto c = [&](int sh) { return a ? static_cast<int>(((v >> sh) & 0xFF) * 255 / a) : 0; };
    return {c(16), c(8), c(0), a};
}

// Alpha is not compared. The three checks do not stop the test, so a wrong colour reports each
// channel that is off.
void expectColour(Rgba got, int r, int g, int b, int tol, const char* what) {
    EXPECT_NEAR(got.r, r, tol) << what;
    EXPECT_NEAR(got.g, g, tol) << what;
    EXPECT_NEAR(got.b, b, tol) << what;
}

SpritePtr square(double x, double y, double size, std::uint32_t colour, double alpha = 1) {
    return tp::testing::box(x, y, size, size, "", colour, alpha);
}

// GoogleTest builds a new fixture object for each test, so no children carry over and the
// renderer's cache count starts afresh. The stage colour is left at its default, which the tests
// read as white, unless a test sets it.
class RenderPixels : public ::testing::Test {
protected:
    StagePtr stage = Stage::create(200, 200);
    Renderer renderer;
    cairo_surface_t* frame() { return renderer.renderStage(*stage); }
};

}  // namespace

TEST_F(RenderPixels, GradientEndsAndMiddle) {
    auto s = Sprite::create();
    s->graphics().beginGradientFill(GradientType::Linear, {0xFF0000, 0x0000FF}, {1, 1}, {0, 255},
                                    Matrix::gradientBox(100, 50));
    s->graphics().drawRect(0, 0, 100, 50);
    stage->addChild(s);
    cairo_surface_t* f = frame();
    // Samples fall at pixel centres, so the ends are not pure: x = 0 lies 0.5 into a 100-wide
    // ramp, which gives red of about 254. At x = 50 the ratio is 0.505, red about 126 and blue
    // about 129.
    expectColour(pixel(f, 0, 25), 255, 0, 0, 6, "left end");
    expectColour(pixel(f, 99, 25), 0, 0, 255, 6, "right end");
    expectColour(pixel(f, 50, 25), 128, 0, 128, 8, "middle");

    // Radial: centre colour at the centre, the outer colour at the edge of the box.
    auto r = Sprite::create();
    r->graphics().beginGradientFill(GradientType::Radial, {0xFFFFFF, 0x00FF00}, {1, 1}, {0, 255},
                                    Matrix::gradientBox(80, 80, 0, 0, 100));
    r->graphics().drawRect(0, 100, 80, 80);
    stage->addChild(r);
    f = frame();
    expectColour(pixel(f, 40, 140), 255, 255, 255, 10, "radial centre");
    // The centre of this pixel is about 38.5 from the middle of a radius of 40, a ratio near
    // 0.963, so some 9.4 of red and blue remains, just within the tolerance of 10. A sample one
    // pixel further in would fail.
    expectColour(pixel(f, 1, 141), 0, 255, 0, 10, "radial edge");
}

TEST_F(RenderPixels, RoundedCornersStayTransparent) {
    stage->color = 0xFFFFFF;
    auto s = Sprite::create();
    s->graphics().beginFill(0x000000);
    s->graphics().drawRoundRect(10, 10, 100, 100, 40);
    stage->addChild(s);
    cairo_surface_t* f = frame();
    // Read as a diameter, 40 gives a corner radius of 20 around (30, 30). The centre of this pixel
    // is about 24.7 away from there, so it lies outside the curve though inside the rectangle.
    expectColour(pixel(f, 12, 12), 255, 255, 255, 1, "corner");
    expectColour(pixel(f, 60, 60), 0, 0, 0, 1, "middle");
    expectColour(pixel(f, 11, 60), 0, 0, 0, 1, "straight edge");
    expectColour(pixel(f, 60, 11), 0, 0, 0, 1, "top edge");
}

TEST_F(RenderPixels, MaskCutsAndAlphaBlendsAsOneGroup) {
    auto masked = square(0, 0, 100, 0xFF0000);
    auto mask = Sprite::create();
    mask->graphics().beginFill(0);
    mask->graphics().drawCircle(0, 50, 50);  // the left half of the square is inside
    stage->addChild(masked);
    stage->addChild(mask);
    masked->setMask(mask);
    // Two overlapping children under alpha 0.5: the overlap is no darker than the rest.
    auto group = Sprite::create();
    group->addChild(square(0, 0, 40, 0x000000));
    group->addChild(square(20, 0, 40, 0x000000));
    group->setPosition(120, 120);
    // The children overlap at x 140 to 160 on the stage. Blended one by one at 0.5, they would
    // leave about 64 there instead of the 128 found elsewhere, which is what the sample at (150,
    // 130) tells apart.
    group->setAlpha(0.5);
    stage->addChild(group);
    auto hidden = square(150, 0, 30, 0x00FF00);
    hidden->setVisible(false);
    stage->addChild(hidden);

    cairo_surface_t* f = frame();
    expectColour(pixel(f, 10, 50), 255, 0, 0, 1, "inside the mask");
    expectColour(pixel(f, 80, 50), 255, 255, 255, 1, "masked out");
    // This point is inside the circle's bounding box but about 64 from its centre, against a
    // radius of 50, so a mask applied as a plain rectangle would fail here.
    expectColour(pixel(f, 45, 5), 255, 255, 255, 1, "corner outside the circle");
    expectColour(pixel(f, 130, 130), 128, 128, 128, 2, "alpha 0.5 alone");
    expectColour(pixel(f, 150, 130), 128, 128, 128, 2, "alpha 0.5 overlap");
    expectColour(pixel(f, 160, 10), 255, 255, 255, 0, "invisible");
    // The mask itself is not drawn.
    expectColour(pixel(f, 2, 50), 255, 0, 0, 1, "mask not painted");
}

TEST_F(RenderPixels, ColourTransformsReachFillsAndBitmaps) {
    auto s = square(0, 0, 50, 0xFF0000);
    s->setColorTransform(ColorTransform::tint(0x00FF00));
    stage->addChild(s);
    auto data = std::make_shared<BitmapData>(20, 20, true, 0xFF0000FF);
    auto bmp = Bitmap::create(data);
    bmp->setPosition(100, 0);
    auto holder = Sprite::create();
    holder->addChild(bmp);
    ColorTransform half;
    // Only the red offset is set: opaque blue gains 255 red and becomes magenta. After the later
    // black fill the same offset leaves pure red, which also shows that the transform is applied
    // at drawing time and not stored in the picture.
    half.redOffset = 255;
    holder->setColorTransform(half);
    stage->addChild(holder);
    cairo_surface_t* f = frame();
    expectColour(pixel(f, 25, 25), 0, 255, 0, 1, "tinted fill");
    expectColour(pixel(f, 110, 10), 255, 0, 255, 1, "bitmap with red added");
    // Changing the picture shows on the next frame.
    data->fillRect({0, 0, 20, 20}, 0xFF000000);
    expectColour(pixel(frame(), 110, 10), 255, 0, 0, 1, "bitmap after fill");
}

TEST_F(RenderPixels, DropShadowGlowAndBlur) {
    auto shadowed = square(20, 20, 40, 0xFF0000);
    shadowed->setFilters({BitmapFilter::dropShadow(10, 45, 0x000000, 1, 0, 0)});
    stage->addChild(shadowed);
    auto glowing = square(120, 20, 40, 0x0000FF);
    glowing->setFilters({BitmapFilter::glow(0x00FF00, 1, 8, 8, 2)});
    stage->addChild(glowing);
    auto blurred = square(20, 120, 40, 0x000000);
    blurred->setFilters({BitmapFilter::blur(10, 10, 2)});
    stage->addChild(blurred);
    cairo_surface_t* f = frame();
    double d = 10 / std::sqrt(2.0);  // offset on each axis
    expectColour(pixel(f, 40, 40), 255, 0, 0, 1, "object over its shadow");
    // The offset is about 7.07 on each axis, so the shadow spans roughly 27 to 67. The sample at
    // (65, 65) is beyond the square, which ends at 60, and still within the shadow.
    expectColour(pixel(f, 60 + static_cast<int>(d) - 2, 60 + static_cast<int>(d) - 2), 0, 0, 0, 2, "shadow down-right");
    expectColour(pixel(f, 18, 18), 255, 255, 255, 1, "no shadow up-left");
    // The square ends at x = 160, so this pixel is just outside it. Low red separates the glow
    // from the white stage, where green alone would be high as well.
    Rgba halo = pixel(f, 161, 40);
    EXPECT_GT(halo.g, 200);
    EXPECT_LT(halo.r, 100);  // green over white
    expectColour(pixel(f, 140, 40), 0, 0, 255, 1, "glowing object itself");
    Rgba edge = pixel(f, 20, 140);
    EXPECT_GT(edge.r, 40);
    EXPECT_LT(edge.r, 215);  // half way between black and white
    // The sample is 20 pixels from each edge of the square, too far in for a blur of 10 to bring
    // in any white.
    expectColour(pixel(f, 40, 140), 0, 0, 0, 3, "blur middle");
}

TEST_F(RenderPixels, BevelAndGradientKindsLightAndShadeTheEdges) {
    auto bevelled = square(20, 20, 60, 0x808080);
    bevelled->setFilters({BitmapFilter::bevel(6, 45, 0xFFFFFF, 1, 0x000000, 1, 6, 6, 2)});
    stage->addChild(bevelled);
    auto graded = square(120, 20, 60, 0x808080);
    // The middle stop has alpha 0, so flat parts keep their grey. The low end of the ratios
    // colours the side away from the light and the high end the side facing it, here blue at the
    // lower right and yellow at the upper left.
    graded->setFilters(
        {BitmapFilter::gradientBevel(6, 45, {0x0000FF, 0x808080, 0xFFFF00}, {1, 0, 1}, {0, 128, 255}, 6, 6, 2)});
    stage->addChild(graded);
    auto halo = square(60, 120, 40, 0x000000);
    halo->setFilters({BitmapFilter::gradientGlow(0, 0, {0xFF0000, 0xFF0000}, {0, 1}, {0, 255}, 10, 10, 2, 1, "outer")});
    stage->addChild(halo);
    cairo_surface_t* f = frame();
    Rgba lit = pixel(f, 22, 22), shaded = pixel(f, 77, 77), middle = pixel(f, 50, 50);
    EXPECT_GT(lit.r, 180) << "the edge facing the light";
    EXPECT_LT(shaded.r, 70) << "the edge away from it";
    expectColour(middle, 128, 128, 128, 2, "flat middle untouched");
    EXPECT_GT(pixel(f, 122, 22).r, 180);  // the gradient's light end: yellow
    EXPECT_GT(pixel(f, 122, 22).g, 180);
    EXPECT_GT(pixel(f, 177, 77).b, 150);  // its dark end: blue
    // The square ends at x = 100, so this sample lies in the halo. Red would be 255 on the bare
    // white stage too, so the low green is what proves the glow.
    Rgba glow = pixel(f, 102, 140);
    EXPECT_GT(glow.r, 200);
    EXPECT_LT(glow.g, 150);  // red over white, outside the square
    expectColour(pixel(f, 80, 140), 0, 0, 0, 1, "the glowing square itself");
}

// cacheRedraws adds up over the renderer's life, so each expected count includes the ones before
// it, and a frame() has to run before a change can show in it.
TEST_F(RenderPixels, CachedBitmapRedrawnOnlyWhenSubtreeChanges) {
    auto cached = Sprite::create();
    auto part = square(0, 0, 30, 0xFF0000);
    cached->addChild(part);
    cached->setCacheAsBitmap(true);
    stage->addChild(cached);
    frame();
    EXPECT_EQ(renderer.cacheRedraws(), 1);
    frame();
    cached->setPosition(100, 100);  // moving the cache reuses it
    cairo_surface_t* f = frame();
    EXPECT_EQ(renderer.cacheRedraws(), 1);
    expectColour(pixel(f, 115, 115), 255, 0, 0, 1, "moved cache");
    expectColour(pixel(f, 15, 15), 255, 255, 255, 1, "old place");
    // A change deep inside redraws it, once.
    part->graphics().clear();
    part->graphics().beginFill(0x0000FF);
    part->graphics().drawRect(0, 0, 30, 30);
    // Two frames follow one change on purpose: the count must rise by one only, which shows that
    // the redrawn picture is kept.
    f = frame();
    frame();
    EXPECT_EQ(renderer.cacheRedraws(), 2);
    expectColour(pixel(f, 115, 115), 0, 0, 255, 1, "redrawn cache");
    part->setX(5);  // a child moving inside counts as a change
    frame();
    EXPECT_EQ(renderer.cacheRedraws(), 3);
    cached->setScaleX(2);  // a new scale needs a new picture
    frame();
    EXPECT_EQ(renderer.cacheRedraws(), 4);

    // Too large for a picture of its own: still drawn, directly. A child's shadow inside
    // a cached parent is not cut off at the parent's bounds.
    cached->setCacheAsBitmap(false);
    auto huge = square(0, 0, 6000, 0x00FF00);
    huge->setCacheAsBitmap(true);
    // Places the square across x -5000 to 1000, so the frame shows only its far part and the
    // sample at x = 50 is well inside.
    huge->setPosition(-5000, 150);
    stage->addChild(huge);
    auto holder = Sprite::create();
    auto inner = square(10, 10, 20, 0xFF0000);
    inner->setFilters({BitmapFilter::dropShadow(8, 90, 0x000000, 1, 0, 0)});
    holder->addChild(inner);
    holder->setCacheAsBitmap(true);
    holder->setPosition(150, 0);
    stage->addChild(holder);
    f = frame();
    expectColour(pixel(f, 50, 170), 0, 255, 0, 1, "huge cached object");
    // The child spans y 10 to 30 and its shadow is shifted down by 8, to 18 to 38. Row 36 is
    // therefore shadow only, below the bounds the holder takes from its child.
    expectColour(pixel(f, 170, 36), 0, 0, 0, 1, "child's shadow below the parent's bounds");
}

namespace {
// Counts how often it is asked to paint.
class CountingShape : public Shape {
public:
    // Mutable because drawContent is const and still has to count.
    mutable int paints = 0;
    void drawContent(cairo_t* cr, const ColorTransform& colour) const override {
        ++paints;
        Shape::drawContent(cr, colour);
    }
};
}  // namespace

TEST_F(RenderPixels, WhatLiesOutsideTheFrameIsNotPainted) {
    auto near = std::make_shared<CountingShape>();
    near->graphics().beginFill(0xFF0000);
    near->graphics().drawRect(0, 0, 10, 10);
    auto far = std::make_shared<CountingShape>();
    far->graphics().beginFill(0xFF0000);
    far->graphics().drawRect(0, 0, 10, 10);
    near->setPosition(195, 195);  // partly inside
    far->setPosition(-500, 50);
    stage->addChild(near);
    stage->addChild(far);
    frame();
    // The count is checked before the later frame() call, which may paint the shape again. The
    // near shape spans 195 to 205 on a stage 200 wide, so overlapping the frame in part is enough
    // to be painted.
    EXPECT_EQ(near->paints, 1);
    EXPECT_EQ(far->paints, 0);
    expectColour(pixel(frame(), 197, 197), 255, 0, 0, 1, "the part inside");
}

TEST(RenderSnapshot, HeadlessApplicationWritesAFrame) {
    Clock::useVirtual(0);
    Settings settings;
    settings.headless = true;
    Application app(settings, nullptr, 320, 240);
    app.stage().color = 0x223344;
    auto scene = Sprite::create();
    scene->graphics().lineStyle(4, 0xFFFFFF);
    scene->graphics().beginGradientFill(GradientType::Radial, {0xFFEE00, 0xFF6600}, {1, 1}, {0, 255},
                                        Matrix::gradientBox(120, 120, 0, 100, 60));
    scene->graphics().drawCircle(160, 120, 60);
    scene->graphics().endFill();
    scene->setFilters({BitmapFilter::dropShadow(6, 45, 0, 0.6, 6, 6)});
    app.stage().addChild(scene);
    auto label = square(20, 20, 40, 0x33CC66);
    label->setRotation(20);
    app.stage().addChild(label);
    app.runFrames(3);
    auto dir = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(dir);
    auto path = (dir / "render_fixture.png").string();
    ASSERT_TRUE(app.saveSnapshot(path));
    auto back = BitmapData::loadPng(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), 320);
    EXPECT_EQ(back->height(), 240);
    // The gradient box starts at (100, 60) and is 120 wide, which puts its centre at (160, 120).
    // The shift by 8 picks out green, the channel that moves from 0xEE at the centre to 0x66 at
    // the rim.
    EXPECT_NEAR(static_cast<int>((back->getPixel32(160, 120) >> 8) & 0xFF), 0xEE, 3);  // the gradient's centre
    EXPECT_EQ(back->getPixel32(300, 5), 0xFF223344u);
    // Failure to write is reported through the return value.
    EXPECT_FALSE(app.saveSnapshot("/nonexistent-dir/x.png"));

    // A snapshot asked for ahead is the next frame's, drawn after its enter-frame.
    auto later = (dir / "render_fixture_next.png").string();
    // Removes the picture of an earlier run, which could otherwise satisfy the checks below even
    // if nothing were written.
    std::filesystem::remove(later);
    // The listener blackens the stage during the step, so a black pixel in the file shows that the
    // snapshot was drawn after the event. Taken at the time of the request, it would still hold
    // 0x223344.
    app.stage().addEventListener(Event::ENTER_FRAME, [&](Event&) { app.stage().color = 0x000000; });
    app.requestSnapshot(later);
    app.step();
    auto next = BitmapData::loadPng(later);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getPixel32(300, 5), 0xFF000000u);
}

// A cached picture shows an object masked from outside the cached subtree: moving or
// redrawing that mask redraws the picture.
TEST_F(RenderPixels, CachedPictureFollowsAMaskKeptOutsideIt) {
    auto holder = Sprite::create();
    auto masked = square(0, 0, 100, 0xFF0000);
    holder->addChild(masked);
    holder->setCacheAsBitmap(true);
    auto mask = square(0, 0, 50, 0x000000);
    stage->addChild(holder);
    stage->addChild(mask);
    masked->setMask(mask);
    cairo_surface_t* f = frame();
    expectColour(pixel(f, 25, 25), 255, 0, 0, 1, "under the mask");
    expectColour(pixel(f, 75, 25), 255, 255, 255, 1, "beside the mask");
    mask->setX(50);
    f = frame();
    expectColour(pixel(f, 25, 25), 255, 255, 255, 1, "where the mask was");
    expectColour(pixel(f, 75, 25), 255, 0, 0, 1, "where the mask went");
    mask->graphics().clear();
    mask->graphics().beginFill(0);
    // The mask stands at x = 50, so a rectangle starting at -50 covers 0 to 100 on the stage. Only
    // its drawing changes here, not its position, and the cached picture has to follow that as
    // well.
    mask->graphics().drawRect(-50, 0, 100, 50);
    f = frame();
    expectColour(pixel(f, 25, 25), 255, 0, 0, 1, "the mask redrawn wider");
    // Moved below the masked object, then taken out of its parent: it then stands in the
    // masked object's parent.
    auto maskHolder = Sprite::create();
    maskHolder->setY(100);
    stage->addChild(maskHolder);
    // Adding the mask here takes it off the stage. With its holder at y = 100 it covers y 100 to
    // 150, entirely below the masked square, so nothing of the square is left to see.
    maskHolder->addChild(mask);
    f = frame();
    expectColour(pixel(f, 25, 25), 255, 255, 255, 1, "the mask moved below");
    maskHolder->removeChild(mask);
    f = frame();
    expectColour(pixel(f, 25, 25), 255, 0, 0, 1, "the loose mask beside the masked object");
    expectColour(pixel(f, 25, 75), 255, 255, 255, 1, "below the loose mask");
    masked->setMask(nullptr);
    f = frame();
    expectColour(pixel(f, 25, 75), 255, 0, 0, 1, "no mask any more");
}

// A mitred corner reaches beyond the bounds (which hold half the stroke); pictures made
// off screen or cut to the bounds keep its tip all the same.
TEST_F(RenderPixels, MitredCornersAreNotCutOff) {
    for (const char* how : {"directly", "cached", "half transparent with a child", "with a shadow"}) {
        // Clears the spike of the previous round, whose tip would otherwise still be painted at
        // the sample point and hide a cut one.
        stage->removeChildren();
        auto spike = Sprite::create();
        // The strokes meet at a half angle of about 7.1 degrees, which makes the mitre about 8
        // times the line width. The limit of 20 allows that; a limit below 8 would bevel the
        // corner and leave no tip to test.
        spike->graphics().lineStyle(10, 0xFF0000, 1, LineCaps::None, LineJoints::Miter, 20);
        spike->graphics().moveTo(180, 40);
        spike->graphics().lineTo(100, 50);  // the tip reaches out to about x = 60
        spike->graphics().lineTo(180, 60);
        std::string w = how;
        if (w == "cached") spike->setCacheAsBitmap(true);
        if (w == "half transparent with a child") {
            // The child gives the spike something to blend with as one group, which is the case
            // where the half-transparent result is made off screen.
            spike->setAlpha(0.5);
            spike->addChild(square(150, 80, 5, 0x0000FF));
        }
        if (w == "with a shadow") spike->setFilters({BitmapFilter::dropShadow(4, 90, 0x000000, 1, 0, 0)});
        stage->addChild(spike);
        Rgba tip = pixel(frame(), 70, 50);  // red (or pink at half alpha) over the white stage
        EXPECT_GT(tip.r, 200) << how;
        // Green is the telling channel: the white stage has red 255 as well, so a missing tip
        // would pass the red check. At half alpha, red over white leaves green near 128, under the
        // limit of 160.
        EXPECT_LT(tip.g, 160) << how;
        // The path starts at x = 100 and half the stroke of 10 is 5, hence 95. The tip lies some
        // 35 pixels further left, so code that cuts to the bounds has to allow for it separately.
        EXPECT_NEAR(spike->getBounds(nullptr).x, 95, 1e-9) << how;  // the bounds stay as they were
    }
}
