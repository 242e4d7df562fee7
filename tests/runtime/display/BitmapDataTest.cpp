/*
 * Checks drawing into BitmapData by sampling single pixels, often on either side of an edge where
 * an off-by-one would show. Colours are written 0xAARRGGBB, so a shift by 24 isolates alpha. The
 * last test links data, bitmap and parent: a pixel write has to travel up to the container as a
 * dirty mark.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/display/Bitmap.h"
#include "runtime/display/BitmapData.h"
#include "runtime/display/Sprite.h"

using namespace rt;

TEST(BitmapDataPixels, FillGetSetAndOpaqueness) {
    BitmapData bd(10, 10, true, 0x00000000);
    EXPECT_EQ(bd.getPixel32(3, 3), 0u);
    bd.fillRect({2, 2, 3, 3}, 0x80FF0000);
    EXPECT_EQ(bd.getPixel32(2, 2) >> 24, 0x80u);
    // At half alpha the red value may come back one off, so only alpha is compared exactly.
    EXPECT_NEAR(static_cast<int>((bd.getPixel32(4, 4) >> 16) & 0xFF), 255, 1);
    // The rectangle covers 2 to 4 on both axes; its far edge at 5 is left out.
    EXPECT_EQ(bd.getPixel32(5, 5), 0u);
    EXPECT_EQ(bd.getPixel32(-1, 0), 0u);
    bd.setPixel32(9, 9, 0xFF123456);
    EXPECT_EQ(bd.getPixel32(9, 9), 0xFF123456u);
    EXPECT_EQ(bd.getPixel(9, 9), 0x123456u);
    BitmapData opaque(4, 4, false, 0x00FF0000);
    EXPECT_EQ(opaque.getPixel32(0, 0), 0xFFFF0000u);  // no see-through in an opaque picture
}

TEST(BitmapDataPixels, DrawDisplayObjectWithMatrixColourAndClip) {
    auto s = Sprite::create();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(0, 0, 10, 10);
    s->setPosition(500, 500);  // its own transform is left out
    s->setAlpha(0.1);
    BitmapData bd(40, 40, true, 0);
    ColorTransform toBlue;
    toBlue.redMultiplier = 0;
    toBlue.blueOffset = 255;
    Rectangle clip{0, 0, 15, 40};
    // The 10 by 10 square doubles to 20 by 20 at the origin, and the clip keeps x below 15. Red
    // times 0 plus a blue offset of 255 gives pure blue, at full alpha although the sprite's own
    // is 0.1.
    bd.draw(*s, Matrix::scaling(2, 2), &toBlue, &clip);
    EXPECT_EQ(bd.getPixel32(5, 5), 0xFF0000FFu);
    EXPECT_EQ(bd.getPixel32(17, 5), 0u);   // clipped
    EXPECT_EQ(bd.getPixel32(25, 25), 0u);  // beyond the scaled square

    // Drawing a bitmap: smoothing decides whether scaled pixels blend.
    BitmapData checker(2, 1, true, 0xFF000000);
    checker.setPixel32(1, 0, 0xFFFFFFFF);
    BitmapData sharp(8, 4, true, 0), soft(8, 4, true, 0);
    sharp.draw(checker, Matrix::scaling(4, 4), nullptr, nullptr, false);
    soft.draw(checker, Matrix::scaling(4, 4), nullptr, nullptr, true);
    // Column 3 is the last of the four that the black source pixel covers, right beside the white
    // one, so only smoothing can lighten it.
    EXPECT_EQ(sharp.getPixel32(3, 1), 0xFF000000u);
    EXPECT_NE(soft.getPixel32(3, 1) & 0xFF, 0u);
}

TEST(BitmapDataPixels, CopyChannelFilterAndPng) {
    BitmapData src(8, 8, true, 0xFF000000);
    src.fillRect({0, 0, 4, 8}, 0xFFFF0000);
    BitmapData dst(8, 8, true, 0xFF00FF00);
    // Red becomes alpha: 0xFF in the left half keeps it opaque, 0 in the right half makes it
    // see-through.
    dst.copyChannel(src, src.rect(), {0, 0}, BitmapChannel::Red, BitmapChannel::Alpha);
    EXPECT_EQ(dst.getPixel32(1, 1), 0xFF00FF00u);
    EXPECT_EQ(dst.getPixel32(6, 1) >> 24, 0u);
    dst.copyChannel(src, {0, 0, 2, 2}, {2, 6}, BitmapChannel::Red, BitmapChannel::Blue);
    EXPECT_EQ(dst.getPixel32(3, 7), 0xFF00FFFFu);
    EXPECT_EQ(dst.getPixel32(1, 7), 0xFF00FF00u);

    BitmapData line(21, 1, true, 0);
    line.setPixel32(10, 0, 0xFFFFFFFF);
    BitmapData out(21, 1, true, 0);
    out.applyFilter(line, line.rect(), {0, 0}, BitmapFilter::blur(5, 0, 1));
    EXPECT_GT(out.getPixel32(8, 0) >> 24, 0u);  // spread over the box
    EXPECT_LT(out.getPixel32(10, 0) >> 24, 0xFFu);
    EXPECT_EQ(out.getPixel32(15, 0) >> 24, 0u);

    auto png = src.encodePng();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    // The process id keeps test runs that overlap from sharing a file.
    auto path = (std::filesystem::temp_directory_path() / ("bd_" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(src.savePng(path));
    auto back = BitmapData::loadPng(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getPixel32(1, 1), 0xFFFF0000u);
    std::filesystem::remove(path);
    EXPECT_EQ(BitmapData::loadPng(path), nullptr);
}

TEST(BitmapDisplay, BoundsHitsAndChangeMarks) {
    auto data = std::make_shared<BitmapData>(30, 20);
    auto bmp = Bitmap::create(data);
    auto holder = Sprite::create();
    holder->addChild(bmp);
    bmp->setX(10);
    EXPECT_EQ(holder->getBounds(holder.get()), (Rectangle{10, 0, 30, 20}));
    EXPECT_TRUE(bmp->hitTestContent(29, 19));
    EXPECT_FALSE(bmp->hitTestContent(30, 5));
    // Building the tree may leave marks, so both are cleared to make the pixel write the only
    // cause.
    holder->clearDirty();
    bmp->clearDirty();
    data->setPixel32(0, 0, 0xFF000000);
    EXPECT_TRUE(holder->dirty());
}
