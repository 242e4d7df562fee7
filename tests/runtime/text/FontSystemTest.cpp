/*
 * Checks which face each logical font name gets, what the private fontconfig configuration holds,
 * and that text comes out as ink in the right face and colour. Names are looked up in the
 * process-wide rt::FontSystem instance, and render() lays text out with it on a white canvas whose
 * pixels are then measured or compared. That instance lives on from test to test, so the tests of
 * failure use a fresh font name or a second FontSystem.
 */
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "runtime/core/Trace.h"
#include "runtime/text/FontSystem.h"
#include "runtime/text/TextLayout.h"
#include "testing/TextPixels.h"

using namespace tp::testing;

namespace {

// The text starts at 10, 10 with a height of 60, and the ink bounds 10 and 70 checked below follow
// from these numbers. Destroying the cairo context leaves the drawn surface to the caller.
Surface render(const std::string& font, bool bold, const std::string& text, std::uint32_t color = 0) {
    rt::TextLayout layout(rt::FontSystem::instance());
    rt::TextFormat f = rt::TextFormat::defaults();
    f.font = font;
    f.bold = bold;
    f.size = 40;
    f.color = color;
    layout.setRuns({{text, f}}, f);
    auto canvas = whiteCanvas(400, 80);
    cairo_t* cr = cairo_create(canvas.get());
    layout.draw(cr, 10, 10, 380, 0, 60);
    cairo_destroy(cr);
    return canvas;
}

}  // namespace

TEST(FontSystem, LogicalNamesPickTheApplicationsFaces) {
    auto& fonts = rt::FontSystem::instance();
    EXPECT_EQ(fonts.matchedFace("_Calibri", false), "Carlito");
    EXPECT_EQ(fonts.matchedFace("_Calibri", true), "Carlito Bold");
    EXPECT_EQ(fonts.matchedFace("_CalibriBold", false), "Carlito Bold");
    EXPECT_EQ(fonts.matchedFace("_GoodDog", false), "Comic Neue Bold");
    EXPECT_EQ(fonts.matchedFace("_sans", false), "Carlito");
    // Not ours, whether or not the system has it installed.
    EXPECT_EQ(fonts.matchedFace("DejaVu Sans", false), "Carlito");
    // The face alone cannot tell a fallback from a match, since _sans gives Carlito too; known
    // can.
    EXPECT_FALSE(fonts.resolve("Times New Roman", false).known);
}

TEST(FontSystem, ConfigurationHoldsOnlyTheApplicationsFiles) {
    auto& fonts = rt::FontSystem::instance();
    EXPECT_EQ(fonts.loadedFiles().size(), 3u);
    FcFontSet* system = FcConfigGetFonts(fonts.config(), FcSetSystem);
    // Fontconfig may give no set at all or an empty one, and both mean that no system font is
    // loaded.
    EXPECT_TRUE(system == nullptr || system->nfont == 0);
    FcFontSet* app = FcConfigGetFonts(fonts.config(), FcSetApplication);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->nfont, 3);
    // Ours is the process's current configuration, so no lookup loads the system's.
    EXPECT_EQ(FcConfigGetCurrent(), fonts.config());
}

TEST(FontSystem, TextShowsInEachOfTheThreeFonts) {
    const std::string text = "Hamburg";
    auto regular = render("_Calibri", false, text);
    auto bold = render("_CalibriBold", false, text);
    auto heading = render("_GoodDog", false, text);
    const Ink r = ink(regular.get()), b = ink(bold.get()), h = ink(heading.get());
    for (const Ink* i : {&r, &b, &h}) {
        ASSERT_TRUE(i->any());
        // Ink starts at the text's origin and stays on its line.
        EXPECT_GE(i->left, 10);
        EXPECT_LT(i->left, 20);
        EXPECT_GE(i->top, 10);
        EXPECT_LT(i->bottom, 70);
    }
    // Multiplying before dividing keeps this in integers: 1000 regular pixels ask for more than
    // 1200 bold ones.
    EXPECT_GT(b.count, r.count * 12 / 10) << "bold draws heavier strokes";
    EXPECT_FALSE(samePixels(regular.get(), heading.get()));
    EXPECT_FALSE(samePixels(bold.get(), heading.get()));
    EXPECT_NE(h.right - h.left, b.right - b.left) << "a different face, a different width";
}

TEST(FontSystem, UnknownFontFallsBackVisiblyToCarlito) {
    std::vector<std::string> lines;
    rt::Trace::Sink sink = [&](const std::string& l) {
        if (l.find("unknown font") != std::string::npos) lines.push_back(l);
    };
    rt::FontSystem::instance();
    // An unknown name is reported once per process: each run of this test asks for its own.
    static int run = 0;
    // Repeated in one process, the test asks for NoSuchFont1, then NoSuchFont2; a name used before
    // would leave lines empty.
    const std::string unknown = "NoSuchFont" + std::to_string(++run);
    rt::Trace::addSink(sink);
    auto fallback = render(unknown, false, "Fallback");
    // The sink holds lines by reference, so it has to go before lines does.
    rt::Trace::removeSink(sink);
    auto carlito = render("_Calibri", false, "Fallback");
    EXPECT_TRUE(ink(fallback.get()).any());
    EXPECT_TRUE(samePixels(fallback.get(), carlito.get()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(unknown), std::string::npos);
}

TEST(FontSystem, TextTakesItsColour) {
    // The letter is a single stem, so the centre of its ink box lies inside the stroke, away from
    // the blended edge pixels.
    auto red = render("_Calibri", true, "I", 0xFF0000);
    const Ink i = ink(red.get());
    ASSERT_TRUE(i.any());
    // The middle of the stem is solid red.
    const auto p = pixel(red.get(), (i.left + i.right) / 2, (i.top + i.bottom) / 2);
    EXPECT_EQ(p, 0xFF0000u);
}

TEST(FontSystem, MissingFontFilesAreTracedAndTextStillLaysOut) {
    FcConfig* ours = rt::FontSystem::instance().config();
    std::vector<std::string> lines;
    rt::Trace::Sink sink = [&](const std::string& l) { lines.push_back(l); };
    rt::Trace::addSink(sink);
    {
        // The inner scope ends the life of this second FontSystem, so the last check also covers
        // what its destruction does to the current configuration.
        rt::FontSystem empty({"/nonexistent-font-dir"});
        EXPECT_TRUE(empty.loadedFiles().empty());
        rt::TextLayout layout(empty);
        layout.setRuns({{"x", rt::TextFormat::defaults()}}, rt::TextFormat::defaults());
        EXPECT_EQ(layout.lines().size(), 1u);
    }
    rt::Trace::removeSink(sink);
    int missing = 0;
    // The comparison is done before the +=, so a matching line adds 1 and another adds 0.
    for (const auto& l : lines) missing += l.find("not found") != std::string::npos;
    EXPECT_EQ(missing, 3);
    // The application's configuration stays the current one.
    EXPECT_EQ(FcConfigGetCurrent(), ours);
}
