/*
 * Checks the rasteriser's texture cache: how textures are keyed, ordered, looked up, kept and
 * removed. The cache is an ordered list reached through static calls, and its key is a name plus a
 * frame number, where 0 stands for a single image and clip frames count from 1. Some tests fill it
 * by ripping artwork whose size tells the frames apart; others add small hand-made textures, since
 * there just the keys matter. Most results are compared through keys(), which shows content and
 * order together.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frameworks/graphics/Rasteriser.h"
#include "frameworks/utils/AssetClass.h"
#include "testing/Artwork.h"
#include "testing/DispatcherFixture.h"
#include "testing/RasteriserFixture.h"

using fw::Rasteriser;
using fw::RasterTexture;

namespace art {

// Artwork as the asset pack gives it: a one-frame clip and a plain sprite.
class BeeClip : public rt::MovieClip {
public:
    BeeClip() { addFrame({tp::testing::box(0, 0, 12, 8, 0xFFCC00)}); }
};

class Hive : public rt::Sprite {
public:
    Hive() {
        graphics().beginFill(0x996633);
        graphics().drawRect(0, 0, 30, 20);
    }
};

class ThreeFrames : public rt::MovieClip {
public:
    ThreeFrames() {
        // Each frame has its own width, 10, 20 and 30, so a texture's width shows which frame was
        // drawn into it.
        for (int f = 1; f <= 3; ++f) addFrame({tp::testing::box(0, 0, 10.0 * f, 5)});
    }
};

}  // namespace art

namespace {

class RasteriserCache : public tp::testing::RasteriserTest {
protected:
    // Makes a 1 by 1 texture carrying just the fields that the cache looks at, so its bookkeeping
    // can be tested without drawing anything.
    static fw::RasterTexturePtr texture(const std::string& name, std::int32_t frame, bool retain = false) {
        auto t = std::make_shared<RasterTexture>(1, 1);
        t->name = name;
        t->frame = frame;
        t->retain = retain;
        return t;
    }
    // (name, frame) of each cached texture, in order.
    static std::vector<std::pair<std::string, int>> keys() {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < Rasteriser::getTextureCount(); ++i)
            out.emplace_back(Rasteriser::getTextureByIndex(i)->name, Rasteriser::getTextureByIndex(i)->frame);
        return out;
    }
};

using Keys = std::vector<std::pair<std::string, int>>;

}  // namespace

TEST_F(RasteriserCache, AssetsAreNamedAfterTheirClassAndClipsRipPerFrame) {
    // A clip is ripped per frame even when it has a single one, so this gives frame 1 and a lookup
    // with the default frame 0 finds nothing. The plain sprite below is stored as frame 0.
    Rasteriser::rip(fw::AssetClass::of<art::BeeClip>());
    Rasteriser::rip(fw::AssetClass::of<art::Hive>(), true);
    Rasteriser::rip(fw::AssetClass::of<art::ThreeFrames>());
    EXPECT_EQ(keys(), (Keys{{"BeeClip", 1}, {"Hive", 0}, {"ThreeFrames", 1}, {"ThreeFrames", 2}, {"ThreeFrames", 3}}));

    ASSERT_NE(Rasteriser::getTexture("BeeClip", 1), nullptr);
    EXPECT_EQ(Rasteriser::getTexture("BeeClip"), nullptr);
    EXPECT_EQ(Rasteriser::getTexture("BeeClip", 1)->width(), 12);
    EXPECT_EQ(Rasteriser::getTexture("Hive")->width(), 30);
    EXPECT_TRUE(Rasteriser::getTexture("Hive")->retain);
    for (int f = 1; f <= 3; ++f) EXPECT_EQ(Rasteriser::getTexture("ThreeFrames", f)->width(), 10 * f);

    // Artwork known only by a symbol name.
    fw::AssetClass symbol{"assets::Cloud", [] { return tp::testing::box(0, 0, 6, 6); }};
    // The key is the part of the symbol name after the namespace, so "assets::Cloud" is found as
    // "Cloud".
    Rasteriser::rip(symbol);
    EXPECT_NE(Rasteriser::getTexture("Cloud"), nullptr);
}

TEST_F(RasteriserCache, FrameRangesRipFromTheirFirstFrameWithinTheClip) {
    auto clip = tp::testing::slowClip(6, 0);
    // Both ends of the range are included, and the textures keep the clip's own frame numbers
    // instead of counting from 1. The clip is left on the last frame ripped.
    Rasteriser::ripFramesToLibrary(clip, "range", 2, 4);
    EXPECT_EQ(keys(), (Keys{{"range", 2}, {"range", 3}, {"range", 4}}));
    EXPECT_EQ(Rasteriser::getTexture("range", 3)->width(), 30);
    EXPECT_EQ(clip->currentFrame(), 4);

    Rasteriser::clear(true);
    Rasteriser::ripFramesToLibrary(clip, "tail", 5);        // to the last frame
    Rasteriser::ripFramesToLibrary(clip, "beyond", 0, 99);  // kept within 1..6
    // The range ends before it starts, so it adds nothing; its ends are not swapped.
    Rasteriser::ripFramesToLibrary(clip, "none", 5, 3);
    EXPECT_EQ(keys(), (Keys{{"tail", 5},
                            {"tail", 6},
                            {"beyond", 1},
                            {"beyond", 2},
                            {"beyond", 3},
                            {"beyond", 4},
                            {"beyond", 5},
                            {"beyond", 6}}));
}

TEST_F(RasteriserCache, ClearKeepsRetainedTexturesInOrderUnlessAllAreCleared) {
    for (auto& t : {texture("a", 0, true), texture("b", 0), texture("c", 2, true), texture("d", 0)})
        Rasteriser::addTexture(t);
    // Takes out b and d, which are not retained. The two that stay must keep their order, as
    // lookup by index depends on it.
    Rasteriser::clear();
    EXPECT_EQ(keys(), (Keys{{"a", 0}, {"c", 2}}));
    Rasteriser::clear(true);
    EXPECT_EQ(Rasteriser::getTextureCount(), 0);
}

TEST_F(RasteriserCache, RemovingFramesSparesSingleImagesAndOtherNames) {
    struct Case {
        // Both ends are included, and a `to` of 0 means up to the last frame: {6, 0} removes frame
        // 6 alone and {1, 0} removes frames 1 to 6. Frame 0 is a single image, not a clip frame,
        // so it stays even when `from` is -4.
        int from, to;
        Keys left;
    };
    const Case cases[] = {
        {1, 0, {{"m", 0}, {"other", 3}}},
        {3, 5, {{"m", 0}, {"m", 1}, {"m", 2}, {"m", 6}, {"other", 3}}},
        {-4, 2, {{"m", 0}, {"m", 3}, {"m", 4}, {"m", 5}, {"m", 6}, {"other", 3}}},  // below 1 counts as 1
        {6, 0, {{"m", 0}, {"m", 1}, {"m", 2}, {"m", 3}, {"m", 4}, {"m", 5}, {"other", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        // The cache outlives each pass of the loop, so whatever the previous case left has to go
        // first.
        Rasteriser::clear(true);
        Rasteriser::addTexture(texture("m", 0));
        for (int f = 1; f <= 6; ++f) Rasteriser::addTexture(texture("m", f));
        Rasteriser::addTexture(texture("other", 3));
        Rasteriser::removeTextureFrames("m", c.from, c.to);
        EXPECT_EQ(keys(), c.left);
    }
}

TEST_F(RasteriserCache, DuplicateKeysAreKeptAndTheEarliestWins) {
    // Two separate textures under one key, so that the pointer comparisons below can tell which of
    // them a lookup returned.
    auto older = texture("dup", 1), newer = texture("dup", 1);
    Rasteriser::addTexture(older);
    Rasteriser::addTexture(texture("dup", 0));
    Rasteriser::addTexture(newer);
    EXPECT_EQ(Rasteriser::getTextureCount(), 3);
    EXPECT_EQ(Rasteriser::getTexture("dup", 1), older);
    // Removes one entry, not every match: the older texture goes and the newer one, hidden behind
    // it until now, is found.
    Rasteriser::removeTexture("dup", 1);
    EXPECT_EQ(Rasteriser::getTexture("dup", 1), newer);
    EXPECT_EQ(keys(), (Keys{{"dup", 0}, {"dup", 1}}));

    // Absent keys and indexes give nothing and change nothing.
    Rasteriser::removeTexture("nothing");
    Rasteriser::removeTextureFrames("nothing");
    EXPECT_EQ(Rasteriser::getTexture("nothing"), nullptr);
    // Two textures are left, so index 2 is the first one past the end.
    EXPECT_EQ(Rasteriser::getTextureByIndex(2), nullptr);
    EXPECT_EQ(Rasteriser::getTextureByIndex(-1), nullptr);
    EXPECT_EQ(Rasteriser::getTextureCount(), 2);
}

TEST_F(RasteriserCache, LibraryRipsAppendAndInitAndDestroyEmptyTheCache) {
    auto first = Rasteriser::ripToLibrary(tp::testing::box(0, 0, 5, 5), "lib", true, Rasteriser::ALL_FILTERS, true);
    // The same name is used again on purpose: ripping does not replace the earlier texture but
    // appends, so the name still finds the first and the second is reached by its index.
    auto second = Rasteriser::ripToLibrary(tp::testing::box(0, 0, 7, 5), "lib");
    EXPECT_EQ(Rasteriser::getTexture("lib"), first);
    EXPECT_EQ(Rasteriser::getTextureByIndex(1), second);
    Rasteriser::init(stage);
    EXPECT_EQ(Rasteriser::getTextureCount(), 0);
    Rasteriser::ripToLibrary(tp::testing::box(0, 0, 5, 5), "lib");
    // The scale is a setting and not part of the cache, so destroy() empties the textures but
    // leaves the 3 in place.
    Rasteriser::setScale(3);
    Rasteriser::destroy();
    EXPECT_EQ(Rasteriser::getTextureCount(), 0);
    EXPECT_EQ(Rasteriser::scale(), 3);
}

TEST_F(RasteriserCache, TraceInfoListsTexturesAndQueue) {
    Rasteriser::addTexture(texture("single", 0));
    Rasteriser::addTexture(texture("framed", 4));
    Rasteriser::addToQueue(tp::testing::box(0, 0, 2, 2), "waiting");
    {
        // This capture goes out of scope before the next one is made, so each holds the lines of
        // one report. The short form gives just the two counts.
        tp::testing::TraceLines trace;
        Rasteriser::traceInfo();
        EXPECT_EQ(trace.lines, (std::vector<std::string>{"Rasteriser::traceInfo", "  textures: 2", "  queue: 1"}));
    }
    tp::testing::TraceLines trace;
    // The long form also names the entries: a frame 0 texture by its name alone, others as
    // name:frame.
    Rasteriser::traceInfo(true);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"Rasteriser::traceInfo", "  textures: 2", "    single",
                                                     "    framed:4", "  queue: 1", "    waiting"}));
}

TEST_F(RasteriserCache, PackSymbolsRipFrameByFrameUnderTheirSymbolName) {
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/tests/frameworks/graphics/fixtures");
    Rasteriser::rip(fw::AssetClass::symbol("Twinkle"));
    rt::Assets::setDirectory("");
    EXPECT_EQ(keys(), (Keys{{"Twinkle", 1}, {"Twinkle", 2}}));
    // The two frames differ in size, offset and colour, so a frame ripped twice or stored under
    // the wrong number would show. Pixels read as alpha, red, green, blue: opaque red in the
    // first, opaque blue in the second.
    auto small = Rasteriser::getTexture("Twinkle", 1), large = Rasteriser::getTexture("Twinkle", 2);
    EXPECT_EQ(small->width(), 20);
    EXPECT_EQ(small->height(), 10);
    EXPECT_EQ(small->getPixel32(10, 5), 0xFFFF0000u);
    EXPECT_EQ(large->width(), 40);
    EXPECT_EQ(large->offsetX, -5);
    EXPECT_EQ(large->offsetY, -5);
    EXPECT_EQ(large->getPixel32(1, 1), 0xFF0000FFu);
}
