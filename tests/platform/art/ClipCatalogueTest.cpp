/*
 * Holds the catalogue table, the SVG pack under assets/clips and the sources under src against one
 * another. Each table entry is loaded through rt::Assets, and its frames, labels and parts are
 * looked up in the clip that comes back, with slash-separated part paths resolved one name at a
 * time. The fixture points the assets at the source tree and gathers trace lines, so a load that
 * traces anything fails. The other tests go from skins, files and source text back to the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"
#include "runtime/display/BitmapData.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/text/TextField.h"
#include "testing/ClipCatalogue.h"

namespace {

using tp::testing::ClipCatalogue;
using tp::testing::ClipPart;
using tp::testing::ClipSymbol;

// A named child of `parent` in whatever frame of it the child sits.
rt::DisplayObjectPtr childInAnyFrame(const rt::DisplayObjectPtr& parent, std::string_view name) {
    // A null parent, or one that holds no children, gives null, which ends the path walk in
    // partOf.
    auto* container = parent ? parent->asContainer() : nullptr;
    if (!container) return nullptr;
    if (auto clip = std::dynamic_pointer_cast<rt::MovieClip>(parent)) {
        // Frames count from 1. Direct children of all frames are tried before any group is opened,
        // so a direct child wins over one of the same name inside a group.
        for (int f = 1; f <= clip->totalFrames(); ++f)
            for (auto& c : clip->frameChildren(f))
                if (c->name() == name) return c;
        // Frames drawn as a group of their own hold their named children one level down.
        for (int f = 1; f <= clip->totalFrames(); ++f)
            for (auto& c : clip->frameChildren(f))
                if (c->name().empty() || c->name().rfind("frame", 0) == 0)
                    if (auto* g = c->asContainer())
                        if (auto found = g->getChildByName(name)) return found;
    }
    return container->getChildByName(name);
}

rt::DisplayObjectPtr partOf(const rt::DisplayObjectPtr& clip, std::string_view path) {
    rt::DisplayObjectPtr at = clip;
    while (at && !path.empty()) {
        // For "clip_bubble/clip_outer" the first round looks up clip_bubble and keeps clip_outer
        // as the path; the second finds no slash, takes the whole rest and leaves the path empty,
        // which ends the loop. An empty path gives the clip itself.
        auto slash = path.find('/');
        at = childInAnyFrame(at, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return at;
}

// An object that is no movie clip counts 0 frames, so it fails a part that asks for at least one.
int framesOf(const rt::DisplayObjectPtr& object) {
    auto clip = std::dynamic_pointer_cast<rt::MovieClip>(object);
    return clip ? clip->totalFrames() : 0;
}

std::set<std::string> labelsOf(const rt::MovieClipPtr& clip) {
    std::set<std::string> labels;
    for (int f = 1; f <= clip->totalFrames(); ++f) {
        clip->gotoAndStop(f);
        if (!clip->currentFrameLabel().empty()) labels.insert(clip->currentFrameLabel());
    }
    // Labels are read by moving the playhead, so it is put back for the checks on parts and bounds
    // that follow.
    clip->gotoAndStop(1);
    return labels;
}

class ClipCatalogueTest : public ::testing::Test {
protected:
    std::vector<std::string> traces;
    // The sink captures this, so TearDown has to remove it before the fixture goes.
    rt::Trace::Sink sink = [this](const std::string& line) { traces.push_back(line); };

    void SetUp() override {
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
        rt::Assets::clear();
        // The fonts are set up by the first text field; their line is not the reader's.
        rt::TextField::create()->setText("-");
        rt::Trace::addSink(sink);
    }
    void TearDown() override {
        rt::Trace::removeSink(sink);
        rt::Assets::setDirectory("");
    }
};

TEST_F(ClipCatalogueTest, EverySymbolLoadsWholeWithItsChildrenFramesAndLabels) {
    for (const ClipSymbol& entry : ClipCatalogue::symbols()) {
        SCOPED_TRACE(std::string(entry.symbol));
        // Emptied for each symbol, so that a trace is blamed on the symbol whose load caused it.
        traces.clear();
        ASSERT_TRUE(rt::Assets::hasClip(entry.symbol)) << "no drawing of its own";
        rt::MovieClipPtr clip = rt::Assets::clip(entry.symbol);
        ASSERT_TRUE(clip);
        EXPECT_TRUE(traces.empty()) << "the reader traced: " << (traces.empty() ? "" : traces.front());
        EXPECT_GE(clip->totalFrames(), std::max(1, entry.frames));
        std::set<std::string> labels = labelsOf(clip);
        for (auto label : entry.labels) EXPECT_TRUE(labels.count(std::string(label))) << "frame label " << label;
        for (const ClipPart& part : entry.parts) {
            auto child = partOf(clip, part.path);
            ASSERT_TRUE(child) << "missing " << part.path;
            if (part.frames > 0) {
                EXPECT_GE(framesOf(child), part.frames) << part.path;
            }
            // Tests the last name of the path: without a slash rfind gives npos, and npos + 1
            // wraps to 0, so the whole path is taken.
            if (part.path.substr(part.path.rfind('/') + 1).rfind("txt_", 0) == 0) {
                EXPECT_TRUE(std::dynamic_pointer_cast<rt::TextField>(child)) << part.path << " is a text field";
            }
        }
        // Something is drawn: a clip of the pack is never an empty box.
        EXPECT_GT(clip->getBounds(clip.get()).width, 0);
    }
}

TEST_F(ClipCatalogueTest, TheTableNamesEachSymbolOnceAndEveryAnimalSkin) {
    std::set<std::string_view> seen;
    for (const ClipSymbol& entry : ClipCatalogue::symbols())
        EXPECT_TRUE(seen.insert(entry.symbol).second) << entry.symbol;
    // The count is fixed here, so adding or dropping a skin means changing this number too.
    ASSERT_EQ(ClipCatalogue::animalSkins().size(), 28u);
    for (auto skin : ClipCatalogue::animalSkins()) {
        const ClipSymbol* entry = ClipCatalogue::find(skin);
        ASSERT_TRUE(entry) << skin;
        EXPECT_TRUE(std::any_of(entry->parts.begin(), entry->parts.end(),
                                [](const ClipPart& p) { return p.path == "clip_bubble/clip_outer"; }));
    }
    EXPECT_EQ(ClipCatalogue::find("NoSuchClip"), nullptr);
    // Every clip file of the pack is one the code uses.
    for (auto& e : std::filesystem::directory_iterator(std::string(TP_SOURCE_DIR) + "/assets/clips"))
        if (e.path().extension() == ".svg") {
            EXPECT_TRUE(ClipCatalogue::find(e.path().stem().string())) << e.path().filename() << " is in no table";
        }
}

// Every symbol the code asks the pack for by name is in the table, so the table's checks
// cover all that the shell and the game show.
TEST_F(ClipCatalogueTest, EverySymbolTheCodeNamesIsInTheTable) {
    // Sees only calls with a literal name, such as Assets::clip("TitleScreen"), where group 1
    // holds TitleScreen. A name passed in a variable goes unchecked.
    const std::regex named(R"re(Assets::clip\("([A-Za-z0-9_-]+)"\))re");
    int found = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(std::string(TP_SOURCE_DIR) + "/src")) {
        if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
        std::ifstream in(e.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
            ++found;
            EXPECT_TRUE(ClipCatalogue::find((*it)[1].str())) << (*it)[1] << " in " << e.path().filename();
        }
    }
    EXPECT_GT(found, 0) << "the code was not read";
}

}  // namespace
