/*
 * Checks how HTML markup becomes runs of formatted text, alone and with a StyleSheet.
 * HtmlText::parse starts from a base format, and tags, attributes and styles change it for the
 * text they enclose, so a value nobody sets shows up as the one from base(). Styles reach the
 * sheet either as records through setStyle or as CSS text through parseCSS, and the tests read
 * them back with getStyle or through the parsed runs.
 */
#include <gtest/gtest.h>

#include "runtime/text/HtmlText.h"
#include "runtime/text/StyleSheet.h"

namespace {

// Joining the runs makes a text check independent of where the parser splits them.
std::string joined(const rt::TextRuns& runs) {
    std::string s;
    for (const auto& r : runs) s += r.text;
    return s;
}

// The colour is an unusual one on purpose of comparison: a refused or missing colour is seen as
// 0x123456, and a relative size counts from 20.
rt::TextFormat base() {
    auto f = rt::TextFormat::defaults();
    f.font = "_Calibri";
    f.size = 20;
    f.color = 0x123456;
    return f;
}

}  // namespace

TEST(HtmlText, TextOfTagsBreaksAndEntities) {
    struct Case {
        const char* html;
        const char* text;
    };
    // A paragraph break stands between paragraphs only, so a single p adds no newline, while a br
    // at the end does leave one. A carriage return with its newline counts as one break. Entities
    // and angle brackets that form nothing known stay in the text as written, but an unknown tag
    // goes and its content stays.
    const Case cases[] = {
        {"<p>a</p><p>b</p>", "a\nb"},
        {"<p>one</p>", "one"},
        {"a<br>b<BR/>c<br />", "a\nb\nc\n"},
        {"<p>x\n\ny</p>", "x\n\ny"},
        {"line\r\nnext", "line\nnext"},
        {"&lt;b&gt; &amp; &quot;&#65;&#x42;&apos;", "<b> & \"AB'"},
        {"&bogus; & &#xZZ;", "&bogus; & &#xZZ;"},
        {"a < b > c", "a < b > c"},
        {"<unknown attr='1'>kept</unknown>", "kept"},
        {"</i>stray close", "stray close"},
        {"<b>never closed", "never closed"},
        {"<!-- note -->seen", "seen"},
        {"<a href=\"x\">link</a>", "link"},
        {"<p>a<p>b", "a\nb"},
        {"", ""},
        {"trailing <", "trailing <"},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(rt::HtmlText::parse(c.html, base())), c.text) << c.html;
}

TEST(HtmlText, TagsChangeTheFormatOfTheirText) {
    const auto runs = rt::HtmlText::parse(
        "plain <b>bold</b> <strong>strong</strong> <font color=\"#FF0000\" size=\"+4\" face=\"_GoodDog\">red</font>"
        "<p align=\"center\">mid</p>",
        base());
    // Returns a reference into runs, which outlives the lambda's use. Without a match the failure
    // is recorded and the first run's format returned, so the remaining checks still run; that
    // needs at least one run.
    auto find = [&](const std::string& t) -> const rt::TextFormat& {
        for (const auto& r : runs)
            if (r.text.find(t) != std::string::npos) return r.format;
        ADD_FAILURE() << "no run with " << t;
        return runs.front().format;
    };
    EXPECT_FALSE(*find("plain").bold);
    EXPECT_TRUE(*find("bold").bold);
    EXPECT_TRUE(*find("strong").bold);
    EXPECT_EQ(*find("red").color, 0xFF0000u);
    // A signed size is relative to the base: 20 + 4 = 24.
    EXPECT_EQ(*find("red").size, 24);
    EXPECT_EQ(*find("red").font, "_GoodDog");
    EXPECT_EQ(*find("mid").align, "center");
    // What the tags do not set comes from the base.
    EXPECT_EQ(*find("red").align, "left");
    EXPECT_EQ(*find("bold").color, 0x123456u);
}

TEST(HtmlText, OnlyWellFormedColoursAreTaken) {
    struct Case {
        const char* color;
        std::uint32_t expect;  // the base's colour when refused
    };
    // The signed and the spaced entries have the full seven characters, and C's strtoul would
    // accept their digits, so neither a length check nor such a conversion is enough to refuse
    // them.
    const Case cases[] = {
        {"#FF8000", 0xFF8000u}, {"#ff8000", 0xFF8000u}, {"#-00001", 0x123456u}, {"#+FFFFF", 0x123456u},
        {"# FFFFF", 0x123456u}, {"#FF80", 0x123456u},   {"red", 0x123456u},     {"#GG0000", 0x123456u},
    };
    for (const auto& c : cases) {
        const auto runs = rt::HtmlText::parse(std::string("<font color=\"") + c.color + "\">x</font>", base());
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(*runs[0].format.color, c.expect) << c.color;

        // The same colours go through the CSS parser, which has to refuse the same ones.
        rt::StyleSheet sheet;
        sheet.parseCSS(std::string(".c { color: ") + c.color + " }");
        const auto styled = rt::HtmlText::parse("<span class=\"c\">x</span>", base(), &sheet);
        EXPECT_EQ(*styled[0].format.color, c.expect) << c.color;
    }
    rt::StyleSheet sheet;
    // The two numbers lie just outside the range of a colour, 0 to 0xFFFFFF: 16777216 is
    // 0x1000000.
    for (const double n : {-1.0, 16777216.0}) {
        sheet.setStyle("n", rt::Value::record({{"color", n}}));
        // The refused colour does not cost the style its entry: getStyle still finds it, with the
        // colour unset.
        EXPECT_FALSE(sheet.getStyle("n")->format.color.has_value()) << n;
    }
    sheet.setStyle("n", rt::Value::record({{"color", 0x00FF00}}));
    EXPECT_EQ(*sheet.getStyle("n")->format.color, 0x00FF00u);
}

TEST(HtmlText, StyleSheetStylesTagsAndClasses) {
    rt::StyleSheet sheet;
    sheet.setStyle("p", rt::Value::record({{"fontFamily", "_Calibri"}}));
    sheet.setStyle("strong", rt::Value::record({{"display", "inline"}, {"fontFamily", "_CalibriBold"}}));
    sheet.setStyle(".hint", rt::Value::record({{"color", "#00FF00"}, {"fontSize", 30}}));
    sheet.setStyle("secret", rt::Value::record({{"display", "none"}}));
    sheet.setStyle("title", rt::Value::record({{"display", "block"}}));
    auto f = base();
    // Differs from the _Calibri of base(), so that the font of the p rule can be told from the
    // field's own.
    f.font = "_GoodDog";
    const auto runs = rt::HtmlText::parse(
        "<p><strong>Head.</strong>\n\nBody <span class=\"hint\">hint</span><secret>hidden</secret></p>"
        "<title>T</title>after",
        f, &sheet);
    // The hidden text is gone, and the block title gets a line of its own, with a break before and
    // after T. The two newlines written inside the p are kept.
    EXPECT_EQ(joined(runs), "Head.\n\nBody hint\nT\nafter");
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "Head.");
    EXPECT_EQ(*runs[0].format.font, "_CalibriBold");
    // The text after the strong element is back to the font of the enclosing p.
    EXPECT_EQ(*runs[1].format.font, "_Calibri");
    EXPECT_EQ(runs[2].text, "hint");
    EXPECT_EQ(*runs[2].format.color, 0x00FF00u);
    EXPECT_EQ(*runs[2].format.size, 30);
    // Outside the p, the field's own font.
    EXPECT_EQ(*runs.back().format.font, "_GoodDog");
}

TEST(HtmlText, ParseCSSReadsRulesAndSkipsWhatItCannot) {
    rt::StyleSheet sheet;
    sheet.parseCSS(
        "/* fonts */ p { font-family: '_Calibri', sans-serif; text-align: CENTER }\n"
        "strong, b { font-weight: bold; color: #00ff00; }\n"
        ".big{font-size:20px;leading:3}\n"
        "broken { nonsense } em { display: inline;");
    // The rule was written for p, so finding it as P shows that case does not matter.
    ASSERT_NE(sheet.getStyle("P"), nullptr);
    // The first family of the list is taken, without its quotes.
    EXPECT_EQ(*sheet.getStyle("p")->format.font, "_Calibri");
    EXPECT_EQ(*sheet.getStyle("p")->format.align, "center");
    for (const char* tag : {"strong", "b"}) {
        ASSERT_NE(sheet.getStyle(tag), nullptr) << tag;
        EXPECT_TRUE(*sheet.getStyle(tag)->format.bold);
        EXPECT_EQ(*sheet.getStyle(tag)->format.color, 0x00FF00u);
    }
    EXPECT_EQ(*sheet.getStyle(".big")->format.size, 20);
    EXPECT_EQ(*sheet.getStyle(".big")->format.leading, 3);
    // A declaration that cannot be read leaves a style with nothing set, whereas the em rule,
    // which lacks its closing brace, leaves no style at all.
    ASSERT_NE(sheet.getStyle("broken"), nullptr);
    EXPECT_EQ(sheet.getStyle("broken")->format, rt::TextFormat{});
    EXPECT_EQ(sheet.getStyle("em"), nullptr);
}

TEST(HtmlText, EscapeRoundTripsThroughParse) {
    // Left unescaped, the <b> would be parsed as a tag and vanish from the text.
    const std::string text = "1 < 2 & \"3\" > <b>";
    EXPECT_EQ(joined(rt::HtmlText::parse(rt::HtmlText::escape(text), base())), text);
}
