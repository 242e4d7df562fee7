/*
 * Checks the steps that turn SVG styling text into drawing values, from single colours, lengths
 * and paints up to whole styles and gradients. Attributes, class rules and style text are first
 * merged into properties, which are then applied on top of a parent style. Gradients are collected
 * from the whole document before one is resolved by id against an element's box and matrix.
 * Unreadable single values come back as an empty optional or a default, while style inheritance
 * and gradient lookup report problems through a warning callback.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "runtime/assets/svg/SvgColours.h"
#include "runtime/assets/svg/SvgGradients.h"
#include "runtime/assets/svg/SvgStyle.h"
#include "runtime/assets/svg/SvgValues.h"

namespace svg = rt::svg;

// The second argument stands in for currentColor. Components out of range are clamped, so rgb(300,
// -5, 0) is pure red, and 50% is 127.5, rounded up to 0x80. Five hex digits or two components give
// no colour at all.
TEST(SvgColours, ReadsEveryWrittenForm) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> colour;
    } cases[] = {
        {"#F00", 0xFF0000},
        {" #12abEF ", 0x12ABEF},
        {"rgb(255, 128, 0)", 0xFF8000},
        {"RGB(100%, 50%, 0%)", 0xFF8000},
        {"rgb(300, -5, 0)", 0xFF0000},
        {"CornflowerBlue", 0x6495ED},
        {"rebeccapurple", 0x663399},
        {"currentColor", 0x010203},
        {"#12345", std::nullopt},
        {"#GG0000", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"nocolour", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::colour(c.text, 0x010203), c.colour) << c.text;
}

// A percentage length is taken of the second argument, so 50% of 300 is 150. A unit without a
// number, or a number too large for a double, gives nothing. Opacity is clamped to 0..1 and falls
// back to fully opaque when unreadable.
TEST(SvgValues, LengthsAndOpacities) {
    EXPECT_EQ(svg::length("12.5px"), 12.5);
    EXPECT_EQ(svg::length(" 50% ", 300), 150);
    EXPECT_EQ(svg::length("em"), std::nullopt);
    EXPECT_EQ(svg::length("1e999"), std::nullopt);
    EXPECT_EQ(svg::opacity("0.25"), 0.25);
    EXPECT_EQ(svg::opacity("40%"), 0.4);
    EXPECT_EQ(svg::opacity("7"), 1);
    EXPECT_EQ(svg::opacity("-1"), 0);
    EXPECT_EQ(svg::opacity("half"), 1);
}

// Painting nothing is a valid result of kind None, distinct from the empty optional returned for
// text that can't be read. A url keeps just the id, without quotes or the leading #.
TEST(SvgStyle, PaintsNameColoursNothingOrAGradient) {
    EXPECT_EQ(svg::paint("none", 0)->kind, svg::Paint::Kind::None);
    EXPECT_EQ(svg::paint("transparent", 0)->kind, svg::Paint::Kind::None);
    for (const char* url : {"url(#g1)", "url('#g1')", "url(\"#g1\" )"}) {
        auto p = svg::paint(url, 0);
        ASSERT_TRUE(p) << url;
        EXPECT_EQ(p->kind, svg::Paint::Kind::Url);
        EXPECT_EQ(p->url, "g1");
    }
    EXPECT_EQ(svg::paint("navy", 0)->color, 0x000080u);
    EXPECT_FALSE(svg::paint("url(g1", 0));
    EXPECT_FALSE(svg::paint("blurple", 0));
}

TEST(SvgStyle, StyleAttributeBeatsClassRulesWhichBeatAttributes) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<svg><style>/* editor */ .st0, .st1 {fill:#00FF00; stroke: blue}
        .st1{stroke-width:3} g .st2 {fill:red} #id{fill:red}</style>
        <rect class="st0 st1 st0" fill="#FF0000" opacity="0.5" style="stroke: black ;"/></svg>)"));
    const svg::ClassRules rules = svg::classRules(doc.document_element());
    // The shared rule and the later .st1 rule add up under one class, leaving entries for st0 and
    // st1 only.
    EXPECT_EQ(rules.size(), 2u);  // compound and id selectors are not read
    const svg::Properties p = svg::properties(doc.document_element().child("rect"), &rules);
    // Fill is set by attribute and class, so the class wins; stroke is set by class and style, so
    // the style wins, with the blank before its semicolon trimmed. Opacity has only its attribute
    // and survives.
    EXPECT_EQ(svg::get(p, "fill"), "#00FF00");
    EXPECT_EQ(svg::get(p, "stroke"), "black");
    EXPECT_EQ(svg::get(p, "stroke-width"), "3");
    EXPECT_EQ(svg::get(p, "opacity"), "0.5");
    EXPECT_EQ(svg::get(p, "missing"), "");
}

TEST(SvgStyle, InheritTakesWhatIsSetAndWarnsOfBadPaint) {
    std::vector<std::string> warnings;
    const svg::Warn warn = [&](const std::string& w) { warnings.push_back(w); };
    svg::Style parent;
    parent.fontSize = 20;
    // Percent font sizes are of the parent's size, so 50% of 20 is 10. currentColor picks up the
    // color given in the same set of properties.
    const svg::Style s = svg::inherit(parent,
                                      {{"color", "#0000FF"},
                                       {"fill", "currentColor"},
                                       {"stroke", "wobbly"},
                                       {"stroke-width", "inherit"},
                                       {"font-size", "50%"},
                                       {"font-family", "'Comic Neue', sans-serif"},
                                       {"font-weight", "700"},
                                       {"stroke-linejoin", "round"}},
                                      warn);
    EXPECT_EQ(s.fill.color, 0x0000FFu);
    // An unreadable paint leaves the parent's value in place, here no stroke, and adds the one
    // warning; "inherit" keeps the parent's width silently.
    EXPECT_EQ(s.stroke.kind, svg::Paint::Kind::None);
    EXPECT_EQ(s.strokeWidth, 1);
    EXPECT_EQ(s.fontSize, 10);
    EXPECT_EQ(s.fontFamily, "Comic Neue");
    EXPECT_TRUE(s.bold);
    EXPECT_EQ(s.joints, rt::LineJoints::Round);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "bad stroke \"wobbly\"");
}

TEST(SvgGradients, ReferencesLendStopsAndUnitsAndBoxesScaleThem) {
    // pugixml does not resolve namespaces, so the undeclared xlink prefix still loads.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<svg>
        <linearGradient id="base" gradientUnits="userSpaceOnUse" spreadMethod="reflect" x2="10">
          <stop offset="0" stop-color="red"/><stop offset="0.2" stop-color="#00F" stop-opacity="0.5"/>
          <stop offset="0.1" stop-color="lime"/></linearGradient>
        <linearGradient id="child" xlink:href="#base" x1="2"/>
        <radialGradient id="box"><stop offset="1" stop-color="white"/></radialGradient>
        <linearGradient id="empty"/></svg>)"));
    std::vector<std::string> warnings;
    const svg::Warn warn = [&](const std::string& w) { warnings.push_back(w); };
    svg::Gradients gradients;
    // Must come before any resolve, since a gradient may borrow from another one by id.
    gradients.collect(doc.document_element(), {}, warn);

    // The child has neither stops, units, spread nor x2 of its own and takes them from the base.
    // With user-space units the box passed here has no effect on the result.
    auto child = gradients.resolve("child", {0, 0, 50, 50}, {}, warn);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->type, rt::GradientType::Linear);
    EXPECT_EQ(child->spread, rt::SpreadMethod::Reflect);
    EXPECT_EQ(child->colors, (std::vector<std::uint32_t>{0xFF0000, 0x0000FF, 0x00FF00}));
    EXPECT_EQ(child->alphas, (std::vector<double>{1, 0.5, 1}));
    // The third stop is written at 0.1, below the 0.2 before it, and is raised to 0.2.
    EXPECT_NEAR(child->ratios[2], 0.2 * 255, 1e-9);  // an offset never goes back
    // User space: from x1=2 (its own) to x2=10 (the base's), centred at 6.
    EXPECT_NEAR(child->matrix.tx, 6, 1e-9);
    // The line runs from 2 to 10, so 1638.4 units before the matrix map to a length of 8.
    EXPECT_NEAR(child->matrix.a * 1638.4, 8, 1e-9);

    // Bounding-box units: the unit circle at the centre of the element's box.
    auto box = gradients.resolve("box", {10, 20, 100, 40}, rt::Matrix::translation(5, 0), warn);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->type, rt::GradientType::Radial);
    EXPECT_NEAR(box->matrix.tx, 10 + 50 + 5, 1e-9);
    EXPECT_NEAR(box->matrix.ty, 20 + 20, 1e-9);
    // The radius is half the box on each axis, 50 across and 20 down, so the circle becomes an
    // ellipse; the extra translation shifts only the centre.
    EXPECT_NEAR(box->matrix.a * 819.2, 50, 1e-9);
    EXPECT_NEAR(box->matrix.d * 819.2, 20, 1e-9);

    EXPECT_TRUE(warnings.empty());
    // A gradient left without stops is refused with the same message as an unknown id.
    EXPECT_FALSE(gradients.resolve("empty", {}, {}, warn));
    EXPECT_FALSE(gradients.resolve("nowhere", {}, {}, warn));
    EXPECT_EQ(warnings, (std::vector<std::string>{"no gradient \"empty\"", "no gradient \"nowhere\""}));
}
