#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/assets/SvgSymbol.h"
#include "runtime/core/Trace.h"
#include "runtime/display/BitmapData.h"
#include "runtime/text/TextField.h"
#include "testing/TraceLines.h"

using namespace rt;

namespace {

int channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

}  // namespace

// A file as an editor saves it: styles in style attributes inherited from layer groups,
// gradients that borrow their stops from another, colours written in every usual way.
TEST(SvgEditorFile, StylesGradientsAndColoursDrawWhereTheEditorShowsThem) {
    std::string error;
    auto sym = SvgSymbol::load(std::string(TP_SOURCE_DIR) + "/tests/runtime/assets/fixtures/clips/TestEditorSaved.svg",
                               nullptr, error);
    ASSERT_TRUE(sym) << error;
    EXPECT_EQ(sym->warnings(), 0);
    auto clip = sym->instantiate();
    BitmapData bd(120, 60, true, 0);
    bd.draw(*clip);

    struct Case {
        const char* what;
        int x, y;
        std::uint32_t rgb;
        int alpha;
    };
    const Case cases[] = {
        {"fill inherited from the layer, through a translated group", 20, 20, 0x0000FF, 255},
        {"short hex in a style", 45, 5, 0xAABBCC, 255},
        {"rgb() with blanks", 45, 25, 0x008000, 255},
        {"named colour, opacity in the same style", 45, 45, 0xFFA500, 128},
        {"stroke inherited from the group, width in px", 15, 55, 0x000000, 255},
        {"a colour keyword beyond the basic sixteen", 75, 50, 0xDC143C, 255},
        {"nothing drawn", 110, 10, 0x000000, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t p = bd.getPixel32(c.x, c.y);
        EXPECT_NEAR(channel(p, 24), c.alpha, 3) << c.what;
        if (c.alpha == 0) continue;
        for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(p, shift), channel(c.rgb, shift), 3) << c.what;
    }
    // The user-space gradient, moved by its own transform, runs red to blue across the bar.
    std::uint32_t left = bd.getPixel32(61, 30), right = bd.getPixel32(98, 30);
    EXPECT_GT(channel(left, 16), 230);
    EXPECT_LT(channel(left, 0), 25);
    EXPECT_GT(channel(right, 0), 220);
    EXPECT_LT(channel(right, 16), 35);
    ASSERT_TRUE(clip->getChildByName("clip_bar"));
    // The first line's tspan carries the field's font, colour and alignment.
    auto title = clip->getChild<TextField>("txt_title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Hi");
    EXPECT_DOUBLE_EQ(title->defaultTextFormat().size.value_or(0), 14);
    EXPECT_EQ(title->defaultTextFormat().color.value_or(0), 0xFF0000u);
    EXPECT_EQ(title->defaultTextFormat().align.value_or(""), TextFormat::ALIGN_CENTER);
    EXPECT_NEAR(title->x(), 40, 1e-9);  // centred on x = 60
    // The radial gradient in box units: white at the box's centre, dark at its edge.
    EXPECT_GT(channel(bd.getPixel32(110, 50), 8), 230);
    EXPECT_LT(channel(bd.getPixel32(119, 50), 8), 40);
}

// Styles kept in a style sheet of classes: a class's rule comes over the attributes, the
// style attribute over both; selectors other than plain classes are passed over. Lengths
// in percentages are of the view box.
TEST(SvgEditorFile, ClassRulesOfAStyleSheet) {
    std::string error;
    auto sym = SvgSymbol::load(std::string(TP_SOURCE_DIR) + "/tests/runtime/assets/fixtures/clips/TestStyleSheet.svg",
                               nullptr, error);
    ASSERT_TRUE(sym) << error;
    auto clip = sym->instantiate();
    BitmapData bd(40, 20, true, 0);
    bd.draw(*clip);
    EXPECT_EQ(bd.getPixel32(5, 5), 0xFFFF0000u);   // .st0
    EXPECT_EQ(bd.getPixel32(17, 7), 0xFF00FF00u);  // .st2 of a shared rule: fill
    EXPECT_EQ(bd.getPixel32(12, 7), 0xFF0000FFu);  // and its stroke
    std::uint32_t both = bd.getPixel32(33, 5);     // style over class, opacity from another class
    EXPECT_NEAR(channel(both, 24), 128, 3);
    EXPECT_EQ(both & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(bd.getPixel32(3, 15), 0xFF000000u);   // no rule: the default black
    EXPECT_EQ(bd.getPixel32(31, 11), 0xFF808080u);  // a box placed and sized in percentages of the view box
    EXPECT_EQ(bd.getPixel32(38, 18), 0xFFFFFFFFu);  // a circle too
    EXPECT_EQ(bd.getPixel32(29, 15), 0u);
    EXPECT_EQ(bd.getPixel32(15, 17), 0xFFFF00FFu);  // a gradient named in quotes
    EXPECT_EQ(bd.getPixel32(23, 17), 0xFFFF00FFu);
    EXPECT_EQ(sym->warnings(), 0);
}

// Colours that carry their own opacity multiply with the element's fill, stroke and group
// opacities, in plain fills, strokes and gradient stops alike.
TEST(SvgEditorFile, ColoursWithTheirOwnOpacityDrawSeeThrough) {
    std::string error;
    auto sym = SvgSymbol::parse(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 20">
        <defs><linearGradient id="g"><stop offset="0" stop-color="rgba(0, 0, 255, 0.5)"/>
          <stop offset="1" stop-color="rgba(0, 0, 255, 0.5)"/></linearGradient></defs>
        <rect x="0" y="0" width="20" height="20" fill="rgba(255, 0, 0, 0.5)"/>
        <rect x="20" y="0" width="20" height="20" fill="#00FF0080" fill-opacity="0.5"/>
        <g opacity="0.5"><rect x="40" y="0" width="20" height="20" fill="hsla(0, 0%, 0%, 0.5)"/></g>
        <rect x="60" y="0" width="20" height="20" fill="url(#g)"/>
        <line x1="80" y1="10" x2="100" y2="10" stroke="rgba(0, 0, 0, 0.25)" stroke-width="10"/>
        </svg>)svg",
                                "TestAlpha", nullptr, error);
    ASSERT_TRUE(sym) << error;
    EXPECT_EQ(sym->warnings(), 0);
    BitmapData bd(100, 20, true, 0);
    bd.draw(*sym->instantiate());
    const struct {
        int x;
        std::uint32_t rgb;
        int alpha;
    } cases[] = {{10, 0xFF0000, 128}, {30, 0x00FF00, 64}, {50, 0x000000, 64}, {70, 0x0000FF, 128}, {90, 0x000000, 64}};
    for (const auto& c : cases) {
        std::uint32_t p = bd.getPixel32(c.x, 10);
        EXPECT_NEAR(channel(p, 24), c.alpha, 3) << c.x;
        for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(p, shift), channel(c.rgb, shift), 3) << c.x;
    }
}

// A clip-path shows the element only inside the clipPath's outline, which is read in the
// element's own user space (its transform applied); a reference to nothing draws unclipped
// and says so.
TEST(SvgEditorFile, ClipPathsCutGroupsAndShapesToTheirOutline) {
    tp::testing::TraceLines trace;
    const std::vector<std::string>& lines = trace.lines;
    std::string error;
    auto sym = SvgSymbol::parse(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 40">
        <defs><clipPath id="left"><rect x="0" y="0" width="10" height="40"/></clipPath>
          <clipPath id="disc"><circle cx="70" cy="20" r="10"/></clipPath></defs>
        <g id="clip_moved" transform="translate(20 0)" clip-path="url(#left)">
          <rect x="0" y="0" width="30" height="40" fill="#FF0000"/></g>
        <rect x="55" y="5" width="30" height="30" fill="#0000FF" style="clip-path: url('#disc')"/>
        <rect x="95" y="0" width="20" height="40" fill="#00FF00" clip-path="url(#none)"/>
        </svg>)svg",
                                "TestClip", nullptr, error);
    ASSERT_TRUE(sym) << error;
    EXPECT_EQ(sym->warnings(), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("names no clipPath"), std::string::npos) << lines[0];
    BitmapData bd(120, 40, true, 0);
    auto clip = sym->instantiate();
    bd.draw(*clip);
    const struct {
        const char* what;
        int x, y;
        int alpha;
    } cases[] = {
        {"inside the moved outline", 25, 20, 255},
        {"past the outline, still in the group's drawing", 40, 20, 0},
        {"where the outline would be without the group's transform", 5, 20, 0},
        {"centre of the disc", 70, 20, 255},
        {"corner of the square outside the disc", 57, 7, 0},
        {"an unknown clip-path leaves the shape whole", 105, 20, 255},
    };
    for (const auto& c : cases) EXPECT_NEAR(channel(bd.getPixel32(c.x, c.y), 24), c.alpha, 3) << c.what;
    // The named group keeps its outline on every instance.
    EXPECT_TRUE(clip->getChildByName("clip_moved")->mask());
}

// In a clip with frames the frame group's transform is folded into its children; their clip
// outlines move with them.
TEST(SvgEditorFile, ClipPathsInsideAMovedFrameMoveWithIt) {
    std::string error;
    auto sym = SvgSymbol::parse(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 20">
        <defs><clipPath id="half"><rect x="0" y="0" width="10" height="20"/></clipPath></defs>
        <g data-frame="1" transform="translate(30 0)">
          <rect x="0" y="0" width="20" height="20" fill="#FF0000" clip-path="url(#half)"/></g>
        </svg>)svg",
                                "TestFrameClip", nullptr, error);
    ASSERT_TRUE(sym) << error;
    EXPECT_EQ(sym->warnings(), 0);
    BitmapData bd(60, 20, true, 0);
    bd.draw(*sym->instantiate());
    EXPECT_NEAR(channel(bd.getPixel32(35, 10), 24), 255, 3) << "inside the moved outline";
    EXPECT_NEAR(channel(bd.getPixel32(45, 10), 24), 0, 3) << "the rest of the moved square";
    EXPECT_NEAR(channel(bd.getPixel32(5, 10), 24), 0, 3) << "where the outline was before the move";
}

// A <use> of a group draws a copy that still finds the document's clip paths and the
// elements its own <use>s name.
TEST(SvgEditorFile, UsedGroupsKeepTheirClipsAndTheirOwnUses) {
    tp::testing::TraceLines trace;
    const std::vector<std::string>& lines = trace.lines;
    std::string error;
    auto sym = SvgSymbol::parse(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 80 20">
        <defs><clipPath id="c"><rect x="0" y="0" width="5" height="20"/></clipPath>
          <g id="tile"><rect x="0" y="0" width="10" height="20" fill="#FF0000" clip-path="url(#c)"/></g>
          <g id="pair"><use href="#tile"/><use xlink:href="#tile" x="20"/></g></defs>
        <use href="#tile"/>
        <use href="#pair" x="40"/>
        </svg>)svg",
        "TestUseClip", nullptr, error);
    ASSERT_TRUE(sym) << error;
    EXPECT_EQ(sym->warnings(), 0) << (lines.empty() ? "" : lines[0]);
    BitmapData bd(80, 20, true, 0);
    bd.draw(*sym->instantiate());
    const struct {
        const char* what;
        int x;
        int alpha;
    } cases[] = {
        {"used group, inside its clip", 2, 255},     {"used group, past its clip", 7, 0},
        {"first use within a used group", 42, 255},  {"first use within a used group, past its clip", 47, 0},
        {"second use within a used group", 62, 255}, {"second use within a used group, past its clip", 67, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(channel(bd.getPixel32(c.x, 10), 24), c.alpha, 3) << c.what;
}
