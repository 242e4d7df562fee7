/*
 * Checks rt::TextField from its text and formats through line layout, box size and scrolling to
 * the drawn pixels. Text comes in by setText, appendText, replaceText or setHtmlText and is kept
 * as formatted runs; lines and sizes follow from those runs, the box and the wrap setting. Tests
 * of looks draw the field on a white canvas with draw() and measure the ink, and the one with a
 * stage renders whole frames through a headless application. The numbers 2 and 4 that recur are
 * the margin between box and text, on one side and on both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/display/Sprite.h"
#include "runtime/text/TextField.h"
#include "testing/HeadlessAppFixture.h"
#include "testing/TextPixels.h"

using namespace tp::testing;

namespace {

// Sets four fields and leaves the others, such as bold and leading, as a new TextFormat has them.
rt::TextFormat format(double size, std::uint32_t color = 0, std::string align = "left") {
    rt::TextFormat f;
    f.font = "_Calibri";
    f.size = size;
    f.color = color;
    f.align = std::move(align);
    return f;
}

// The content is drawn relative to the field, so its position is applied here first. A canvas
// larger than the box lets a test see ink that spills out.
Surface draw(const rt::TextField& tf, int w, int h) {
    auto canvas = whiteCanvas(w, h);
    cairo_t* cr = cairo_create(canvas.get());
    cairo_translate(cr, tf.x(), tf.y());
    tf.drawContent(cr, {});
    cairo_destroy(cr);
    return canvas;
}

}  // namespace

TEST(TextField, DefaultFormatAndFormatAppliedToExistingText) {
    rt::TextField tf;
    tf.setDefaultTextFormat(format(30, 0x00FF00));
    tf.setText("hello world");
    EXPECT_EQ(*tf.getTextFormat().size, 30);
    EXPECT_EQ(*tf.getTextFormat().color, 0x00FF00u);

    rt::TextFormat red;
    red.color = 0xFF0000;
    // The range excludes its end: in "hello world" the characters 6 to 10 are "world", which
    // splits the text into two runs.
    tf.setTextFormat(red, 6, 11);
    ASSERT_EQ(tf.runs().size(), 2u);
    EXPECT_EQ(tf.runs()[1].text, "world");
    EXPECT_EQ(*tf.getTextFormat(6, 11).color, 0xFF0000u);
    // Mixed colours are unset in the whole text's format; the common size stays.
    EXPECT_FALSE(tf.getTextFormat().color.has_value());
    EXPECT_EQ(*tf.getTextFormat().size, 30);

    // A new default does not touch the text already there, only text set later.
    tf.setDefaultTextFormat(format(10));
    EXPECT_EQ(*tf.getTextFormat().size, 30);
    tf.setText("again");
    EXPECT_EQ(*tf.getTextFormat().size, 10);
    // Fields a format leaves unset stay as they were.
    rt::TextFormat boldOnly;
    boldOnly.bold = true;
    tf.setTextFormat(boldOnly);
    EXPECT_TRUE(*tf.getTextFormat().bold);
    EXPECT_EQ(*tf.getTextFormat().size, 10);
}

TEST(TextField, BoldSwitchesTheFontNotOnlyTheWeight) {
    rt::TextField tf;
    tf.setSize(300, 60);
    tf.setDefaultTextFormat(format(30));
    tf.setText("Listen");
    const int regular = ink(draw(tf, 300, 60).get()).count;
    rt::TextFormat bold;
    bold.bold = true;
    tf.setTextFormat(bold);
    const int heavy = ink(draw(tf, 300, 60).get()).count;
    EXPECT_GT(heavy, regular * 12 / 10);
    rt::TextFormat boldFace;
    boldFace.font = "_CalibriBold";
    // False has to be set outright, because an unset bold would keep the true applied before. The
    // equal ink count then shows that the bold face by name draws like regular plus bold.
    boldFace.bold = false;
    tf.setTextFormat(boldFace);
    EXPECT_EQ(ink(draw(tf, 300, 60).get()).count, heavy);
}

TEST(TextField, AutoSizeKeepsTheNamedEdge) {
    struct Case {
        const char* mode;
        double edge;  // 0 left, 0.5 centre, 1 right
    };
    for (const Case c : {Case{"left", 0}, Case{"center", 0.5}, Case{"right", 1}}) {
        rt::TextField tf;
        tf.setDefaultTextFormat(format(20));
        tf.setX(200);
        tf.setSize(80, 30);
        // The x coordinate that must not move: 200 for left, 200 + 80 * 0.5 = 240 for center and
        // 280 for right.
        const double kept = 200 + 80 * c.edge;
        tf.setAutoSize(c.mode);
        // The text grows and then shrinks, so the box has to move its x both ways to hold the
        // centre or right edge.
        for (const char* text : {"short", "a good deal longer text", "x"}) {
            tf.setText(text);
            EXPECT_NEAR(tf.boxWidth(), tf.textWidth() + 4, 1e-9) << c.mode << " " << text;
            EXPECT_NEAR(tf.boxHeight(), tf.textHeight() + 4, 1e-9);
            EXPECT_NEAR(tf.x() + tf.boxWidth() * c.edge, kept, 1e-6) << c.mode << " " << text;
        }
    }
}

TEST(TextField, AutoSizeWithWordWrapGrowsDownOnly) {
    rt::TextField tf;
    tf.setDefaultTextFormat(format(20));
    tf.setSize(120, 20);
    // Wrapping is turned on before auto-size, which without it fits the width to the text as well
    // and could lose the 120.
    tf.setWordWrap(true);
    tf.setAutoSize("left");
    tf.setText("one two three four five six seven eight nine ten");
    EXPECT_EQ(tf.boxWidth(), 120);
    EXPECT_GT(tf.numLines(), 2);
    EXPECT_NEAR(tf.boxHeight(), tf.textHeight() + 4, 1e-9);
}

TEST(TextField, WordWrapBreaksAtWordsWithinTheBox) {
    rt::TextField tf;
    tf.setDefaultTextFormat(format(16));
    tf.setSize(100, 200);
    tf.setText("the quick brown fox jumps over the lazy dog");
    EXPECT_EQ(tf.numLines(), 1);
    tf.setWordWrap(true);
    EXPECT_GT(tf.numLines(), 2);
    // The box of 100 less the margin of 2 on either side.
    EXPECT_LE(tf.textWidth(), 96.0);
    // Breaks fall between words: the lines add up to the text, and each but the last
    // ends with the space after a word.
    std::string joined;
    for (int i = 0; i < tf.numLines(); ++i) {
        const std::string line = tf.getLineText(i);
        if (i + 1 < tf.numLines()) {
            EXPECT_EQ(line.back(), ' ') << line;
        }
        joined += line;
    }
    EXPECT_EQ(joined, tf.text());
    tf.setWordWrap(false);
    // The empty line between the two newlines counts: a, b, nothing, c.
    tf.setText("a\nb\n\nc");
    EXPECT_EQ(tf.numLines(), 4);
}

TEST(TextField, LeadingAddsSpaceBetweenLines) {
    rt::TextField tf;
    tf.setDefaultTextFormat(format(20));
    tf.setText("one\ntwo\nthree");
    const double plain = tf.textHeight();
    rt::TextFormat spaced;
    spaced.leading = 10;
    tf.setTextFormat(spaced);
    // Three lines have two gaps, so a leading of 10 adds 20; the last line adds none.
    EXPECT_NEAR(tf.textHeight(), plain + 20, 0.5);
}

TEST(TextField, AlignmentPlacesTheInk) {
    std::vector<Ink> inks;
    for (const char* align : {"left", "center", "right"}) {
        rt::TextField tf;
        tf.setSize(300, 40);
        tf.setDefaultTextFormat(format(24, 0, align));
        tf.setText("Moo");
        inks.push_back(ink(draw(tf, 300, 40).get()));
        ASSERT_TRUE(inks.back().any()) << align;
    }
    EXPECT_LT(inks[0].left, 10);
    EXPECT_NEAR((inks[1].left + inks[1].right) / 2.0, 150, 3);
    // The right margin ends the text at 300 - 2 = 298, and the ink may stop a little short of
    // that.
    EXPECT_GT(inks[2].right, 290);
    EXPECT_LE(inks[2].right, 298);
}

TEST(TextField, EachParagraphTakesItsOwnAlignment) {
    rt::TextField tf;
    tf.setSize(300, 120);
    tf.setDefaultTextFormat(format(24));
    tf.setWordWrap(true);
    // The middle paragraph names no alignment and has to fall back to the default left, not keep
    // the right of the one before.
    tf.setHtmlText("<p align=\"right\">Oink</p><p>Baa</p><p align=\"center\">Moo moo</p>");
    ASSERT_EQ(tf.numLines(), 3);
    auto canvas = draw(tf, 300, 120);
    // The three lines share one font and size, so an equal share of the text height gives each
    // row's strip, starting below the top margin of 2.
    const double lineHeight = tf.textHeight() / 3;
    std::vector<Ink> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(ink(canvas.get(), 0, static_cast<int>(2 + i * lineHeight), 300,
                           static_cast<int>(2 + (i + 1) * lineHeight)));
    EXPECT_GT(rows[0].right, 290);
    EXPECT_LT(rows[1].left, 10);
    EXPECT_NEAR((rows[2].left + rows[2].right) / 2.0, 150, 3);
}

TEST(TextField, VerticalScrollShowsLaterLines) {
    rt::TextField tf;
    tf.setDefaultTextFormat(format(20));
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + (i < 10 ? "\n" : "");
    tf.setText(text);
    const double lineHeight = tf.textHeight() / 10;
    // Room for exactly three lines plus the margins, on which the scroll numbers below rest.
    tf.setSize(200, lineHeight * 3 + 4);
    EXPECT_EQ(tf.numLines(), 10);
    EXPECT_EQ(tf.maxScrollV(), 8);
    EXPECT_EQ(tf.bottomScrollV(), 3);
    // Positions out of range are brought to the nearest end, 100 to 8 and -3 to 1.
    tf.setScrollV(100);
    EXPECT_EQ(tf.scrollV(), 8);
    EXPECT_EQ(tf.bottomScrollV(), 10);
    tf.setScrollV(-3);
    EXPECT_EQ(tf.scrollV(), 1);

    // Scrolled to the end, the first drawn line is "line 8": nothing is drawn under the
    // box, and the top rows hold ink of the later line.
    auto top = draw(tf, 200, 100);
    tf.setScrollV(8);
    auto end = draw(tf, 200, 100);
    EXPECT_FALSE(samePixels(top.get(), end.get()));
    EXPECT_FALSE(ink(end.get(), 0, static_cast<int>(tf.boxHeight()) + 1, 200, 100).any());
    // Leaving the kept end for the line stored before it redraws the field.
    tf.setScrollV(1);
    tf.scrollToEnd();
    EXPECT_EQ(tf.scrollV(), 8);
    // Cleared here so that the dirty flag checked below can only come from the setScrollV that
    // follows.
    tf.clearDirty();
    tf.setScrollV(1);
    EXPECT_EQ(tf.scrollV(), 1);
    EXPECT_TRUE(tf.dirty());
    EXPECT_TRUE(samePixels(draw(tf, 200, 100).get(), top.get()));
    // Shorter text brings the scroll back within range.
    tf.setText("just one");
    EXPECT_EQ(tf.scrollV(), 1);
}

TEST(TextField, ReplacedTextTakesTheFormatOfTheTextItReplaces) {
    rt::TextField tf;
    tf.setText("abc");
    // Gives a red, b blue and c green, one character each, so the colour of inserted text tells
    // which character it came from.
    for (auto [colour, at] : {std::pair{0xFF0000u, 0}, {0x0000FFu, 1}, {0x00FF00u, 2}}) {
        rt::TextFormat f;
        f.color = colour;
        tf.setTextFormat(f, static_cast<std::size_t>(at), static_cast<std::size_t>(at) + 1);
    }
    struct Case {
        std::size_t begin, end;
        std::uint32_t colour;
    };
    // Inserted: the character before (the first at the start); replacing: the first replaced.
    for (const Case c : {Case{1, 1, 0xFF0000u}, Case{2, 2, 0x0000FFu}, Case{3, 3, 0x00FF00u}, Case{0, 0, 0xFF0000u},
                         Case{1, 3, 0x0000FFu}, Case{9, 9, 0x00FF00u}}) {
        rt::TextField copy;
        // Each case starts from a fresh copy of the three coloured runs, carried over as HTML, and
        // tf itself stays unchanged.
        copy.setHtmlText(tf.htmlText());
        copy.replaceText(c.begin, c.end, "Ã©");
        // A begin past the end is taken as the end: for 9 the new text lands at 3, after c, and
        // takes its green.
        const std::size_t at = std::min<std::size_t>(c.begin, 3);
        EXPECT_EQ(copy.getTextFormat(at, at + 1).color, c.colour) << c.begin << "-" << c.end;
    }
}

TEST(TextField, HtmlTextWithStyleSheetLaysOutAndRoundTrips) {
    rt::TextField tf;
    tf.setDefaultTextFormat(format(14, 0x333333));
    auto sheet = std::make_shared<rt::StyleSheet>();
    sheet->parseCSS("p { font-family: _Calibri } strong { display: inline; font-family: _CalibriBold }");
    tf.setStyleSheet(sheet);
    tf.setHtmlText("<p><strong>Bold lead.</strong>\n\nThen the rest.</p>");
    EXPECT_EQ(tf.text(), "Bold lead.\n\nThen the rest.");
    EXPECT_EQ(tf.numLines(), 3);
    EXPECT_EQ(*tf.getTextFormat(0, 4).font, "_CalibriBold");

    // The copy has no style sheet, so equal runs mean that htmlText writes the styled fonts into
    // the markup itself.
    rt::TextField copy;
    copy.setHtmlText(tf.htmlText());
    EXPECT_EQ(copy.runs(), tf.runs());
}

TEST(TextField, BoxClipsTheText) {
    rt::TextField tf;
    tf.setX(10);
    tf.setY(10);
    tf.setSize(40, 20);
    tf.setDefaultTextFormat(format(30));
    // Without wrapping, the first line is far wider than the 40 of the box, and two lines at size
    // 30 are higher than its 20, so ink would pass both edges if it were not cut.
    tf.setText("WWWWWWWW\nWWWW");
    auto canvas = draw(tf, 120, 80);
    const Ink i = ink(canvas.get());
    ASSERT_TRUE(i.any());
    EXPECT_GE(i.left, 10);
    EXPECT_LT(i.right, 50);
    EXPECT_GE(i.top, 10);
    EXPECT_LT(i.bottom, 30);
}

TEST(TextField, RendererDrawsFieldsOnTheStage) {
    rt::Application app(tp::testing::headlessSettings(), std::make_unique<rt::HeadlessBackend>(), 200, 100);
    auto holder = rt::Sprite::create();
    holder->setPosition(20, 30);
    auto tf = rt::TextField::create();
    tf->setDefaultTextFormat(format(20, 0x0000FF));
    tf->setText("Quack");
    tf->setAutoSize("left");
    holder->addChild(tf);
    app.stage().addChild(holder);
    cairo_surface_t* frame = app.renderFrame();
    const Ink i = ink(frame);
    ASSERT_TRUE(i.any());
    // The holder's 20, 30 plus the margin of 2 in the field.
    EXPECT_GE(i.left, 22);
    EXPECT_GE(i.top, 32);
    EXPECT_LE(i.right, 20 + tf->boxWidth());
    EXPECT_LE(i.bottom, 30 + tf->boxHeight());
    // Text colour goes through the object's colour transform.
    holder->setColorTransform(rt::ColorTransform::tint(0xFF0000));
    frame = app.renderFrame();
    bool red = false, blue = false;
    // The tint changes colours and not shapes, so the ink box of the first frame is searched again
    // in the second.
    for (int y = i.top; y <= i.bottom; ++y)
        for (int x = i.left; x <= i.right; ++x) {
            const auto q = pixel(frame, x, y);
            red = red || q == 0xFF0000u;
            // Counts a pixel as blue when its red part is low and its blue part high. Edge pixels
            // blended with white do not count: 0xFF9090 has a high blue part, but its red is 0xFF.
            blue = blue || (((q >> 16) & 0xFF) < 0x80 && (q & 0xFF) > 0x80);
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(blue);
}

TEST(TextField, BrokenUtf8AndNulsReachTheLayoutAsValidText) {
    // U+FFFD, the replacement character, in UTF-8.
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string input, text;
        int lines;
    };
    // Each byte of a broken sequence becomes one replacement character, so the two bytes of a
    // sequence cut short give two. Nul characters are dropped without a trace. The entry with a
    // nul passes its length, 13, since a plain literal would end at the nul, and "cd" stands apart
    // because it would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"ab\xFF"
         "cd",
         "ab" + bad + "cd", 1},
        {"\xC0\xAF", bad + bad, 1},                      // overlong "/"
        {"\xED\xA0\x80!", bad + bad + bad + "!", 1},     // a surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad, 1},  // past U+10FFFF
        {"end \xE2\x82", "end " + bad + bad, 1},         // cut short
        {std::string("one\0two\nthree", 13), "onetwo\nthree", 2},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xAE", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xAE", 1},
    };
    for (const auto& c : cases) {
        // One field for each way in, as all three have to clean the text alike.
        rt::TextField plain, html, appended;
        plain.setText(c.input);
        html.setHtmlText(c.input);
        appended.setText("");
        appended.appendText(c.input);
        for (const rt::TextField* tf : {&plain, &html, &appended}) {
            EXPECT_EQ(tf->text(), c.text) << c.input;
            EXPECT_EQ(tf->numLines(), c.lines) << c.input;
            // The last line is what follows the last newline. With no newline rfind gives npos,
            // and npos + 1 wraps to 0, which takes the whole text.
            EXPECT_EQ(tf->getLineText(c.lines - 1), c.text.substr(c.text.rfind('\n') + 1)) << c.input;
        }
    }
    rt::TextField tf;
    tf.setText("ab");
    tf.replaceText(1, 1, std::string("\xFF\0", 2));
    EXPECT_EQ(tf.text(), "a" + bad + "b");
    // The length counts characters, not bytes: a, the replacement character and b make 3, though
    // they take 5 bytes.
    EXPECT_EQ(tf.length(), 3u);
}
