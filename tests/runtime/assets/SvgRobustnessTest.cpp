#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/assets/SvgSymbol.h"
#include "runtime/core/Trace.h"
#include "runtime/display/BitmapData.h"
#include "testing/TraceLines.h"

using namespace rt;

namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(TP_SOURCE_DIR) + "/tests/runtime/assets/fixtures/clips/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parses, and when that works, makes a clip, shows every frame and draws it.
void parseAndDraw(const std::string& svg) {
    std::string error;
    auto sym = SvgSymbol::parse(svg, "Garbled", nullptr, error);
    if (!sym) {
        EXPECT_FALSE(error.empty());
        return;
    }
    auto clip = sym->instantiate();
    BitmapData bd(64, 64, true, 0);
    for (int f = 1; f <= clip->totalFrames(); ++f) {
        clip->gotoAndStop(f);
        bd.draw(*clip, Matrix::translation(32, 32));
    }
}

}  // namespace

// Cut short or with bytes changed, a clip file is read as far as it goes or refused, and
// whatever comes of it can be drawn.
TEST(SvgRobustness, TruncatedAndMutatedFilesNeverBreak) {
    Trace::setQuiet(true);
    for (const char* name : {"TestButton.svg", "TestCritter.svg", "TestEditorSaved.svg", "TestStyleSheet.svg"}) {
        std::string svg = fixture(name);
        ASSERT_FALSE(svg.empty()) << name;
        for (std::size_t cut = 0; cut < svg.size(); cut += 7) parseAndDraw(svg.substr(0, cut));
        std::mt19937 random(1234);
        const std::string alphabet = "<>/=\"' -.e0123456789MmLlCcAaZzQqSsTtHhVv#(),%;:";
        for (int round = 0; round < 300; ++round) {
            std::string m = svg;
            for (int k = 0; k < 4; ++k) {
                std::size_t at = random() % m.size();
                m[at] = alphabet[random() % alphabet.size()];
            }
            parseAndDraw(m);
        }
    }
    // Extremes that are well-formed.
    parseAndDraw(
        R"svg(<svg><rect width="1e308" height="1e308"/><circle r="-5"/><path d="M0 0 A1e9 1e9 0 1 1 0.0001 0"/>)svg"
        R"svg(<g transform="scale(0)"><rect width="5" height="5"/></g><text data-width="-4">x</text></svg>)svg");
    Trace::setQuiet(false);
}

// Groups nested far deeper than any drawing needs: what lies within reach is read, the
// rest is left out with a warning, and the reader does not run out of stack.
TEST(SvgRobustness, DeeplyNestedGroupsAreCutOff) {
    Trace::setQuiet(true);
    std::string svg = "<svg><rect width='4' height='4' fill='#ff0000'/>";
    for (int i = 0; i < 50000; ++i) svg += "<g>";
    svg += "<rect width='8' height='8'/>";
    for (int i = 0; i < 50000; ++i) svg += "</g>";
    svg += "</svg>";
    std::string error;
    auto sym = SvgSymbol::parse(svg, "Deep", nullptr, error);
    Trace::setQuiet(false);
    ASSERT_TRUE(sym) << error;
    EXPECT_EQ(sym->warnings(), 1);
    auto clip = sym->instantiate();
    BitmapData bd(8, 8, true, 0);
    bd.draw(*clip);
    EXPECT_EQ(bd.getPixel32(1, 1), 0xFFFF0000u);
}

// Groups that use a group ten times each, eight deep, would ask for a hundred million
// copies; the reading stops copying after a few thousand and says so once.
TEST(SvgRobustness, UsesOfUsesAreCutShort) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><defs><g id='g0'><rect width='1' height='1'/></g>";
    for (int level = 1; level <= 8; ++level) {
        svg += "<g id='g" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i) svg += "<use href='#g" + std::to_string(level - 1) + "'/>";
        svg += "</g>";
    }
    svg += "</defs><use href='#g8'/></svg>";
    tp::testing::TraceLines trace;
    std::string error;
    auto sym = SvgSymbol::parse(svg, "Laughs", nullptr, error);
    const std::vector<std::string>& lines = trace.lines;
    ASSERT_TRUE(sym) << error;
    EXPECT_EQ(sym->warnings(), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<use> copies; the rest left out"), std::string::npos) << lines[0];
}
