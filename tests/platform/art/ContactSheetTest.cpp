/*
 * Lays clips out as captioned cells on sheets and saves them as PNG files in the snapshots folder
 * of the binary directory, to be judged by eye. The tests themselves check only that the sheets
 * are saved and, for the first one, how many cells it holds. That sheet follows the catalogue
 * table: frames, then poses, then the later frames of parts, fetching the clip again for each cell
 * and using pose to put its sets at rest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/assets/Assets.h"
#include "runtime/display/MovieClip.h"
#include "testing/ClipCatalogue.h"
#include "testing/ContactSheet.h"

namespace {

using tp::testing::ClipCatalogue;
using tp::testing::ClipPart;
using tp::testing::ClipSymbol;

rt::DisplayObjectPtr partOf(const rt::DisplayObjectPtr& clip, std::string_view path) {
    rt::DisplayObjectPtr at = clip;
    while (at && !path.empty()) {
        auto slash = path.find('/');
        auto* c = at->asContainer();
        at = c ? c->getChildByName(path.substr(0, slash)) : nullptr;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return at;
}

// "a/b/c" gives "a/b". A path without a slash gives an empty parent, so the top-level poses count
// as siblings of one another.
std::string_view parentOf(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

bool idle(std::string_view path) { return path.substr(path.rfind('/') + 1) == "clip_normal"; }

// Every set of poses at rest, then `shown` (if any) alone among its siblings.
void pose(const rt::MovieClipPtr& clip, const ClipSymbol& entry, std::string_view shown) {
    // Parts the clip lacks are skipped, and parts not marked as poses keep the visibility they
    // have.
    for (const ClipPart& p : entry.parts)
        if (auto c = partOf(clip, p.path); c && p.pose) c->setVisible(idle(p.path));
    if (shown.empty()) return;
    // Only the set that holds the shown pose changes: with "a/x" shown, the pose "a/clip_normal"
    // is hidden while "b/clip_normal" stays visible.
    for (const ClipPart& p : entry.parts)
        if (p.pose && parentOf(p.path) == parentOf(shown))
            if (auto c = partOf(clip, p.path)) c->setVisible(p.path == shown);
}

// Every symbol in every frame, and every pose shown alone among its siblings, named.
TEST(ContactSheet, EverySymbolInEveryFrameAndPose) {
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    rt::Assets::clear();
    tp::testing::ContactSheet sheet(8, 220, 200);
    for (const ClipSymbol& entry : ClipCatalogue::symbols()) {
        const std::string name(entry.symbol);
        int frames = rt::Assets::clip(entry.symbol)->totalFrames();
        for (int f = 1; f <= frames; ++f) {
            auto clip = rt::Assets::clip(entry.symbol);
            // The frame is chosen first, so that pose looks its parts up in the clip as it will be
            // drawn.
            clip->gotoAndStop(f);
            pose(clip, entry, {});
            std::string caption = name;
            // A second frame labelled "open" is captioned with the symbol, "#2" and "open"; a clip
            // of one frame carries the bare name.
            if (frames > 1)
                caption += " #" + std::to_string(f) +
                           (clip->currentFrameLabel().empty() ? "" : " " + clip->currentFrameLabel());
            sheet.add(clip, caption, 4);
        }
        for (const ClipPart& look : entry.parts) {
            if (!look.pose) continue;
            auto clip = rt::Assets::clip(entry.symbol);
            pose(clip, entry, look.path);
            // Comes after pose so that it has the last word: the bubble shows with clip_float and
            // with no other pose.
            if (auto bubble = partOf(clip, "clip_bubble")) bubble->setVisible(look.path == "clip_float");
            sheet.add(clip, name + " " + std::string(look.path), 4);
        }
        // Buttons held down, lit letters, the draining hourglass: each later frame of a part.
        for (const ClipPart& part : entry.parts) {
            // Poses have had their cells above, and the loop below starts at frame 2, so a part
            // with one frame adds nothing.
            if (part.pose || part.frames < 2) continue;
            for (int f = 2; f <= part.frames; ++f) {
                auto clip = rt::Assets::clip(entry.symbol);
                pose(clip, entry, {});
                if (auto child = std::dynamic_pointer_cast<rt::MovieClip>(partOf(clip, part.path)))
                    child->gotoAndStop(f);
                sheet.add(clip, name + " " + std::string(part.path) + " #" + std::to_string(f), 4);
            }
        }
    }
    // One cell per symbol is not enough: the extra frames and poses must add at least one more.
    EXPECT_GT(sheet.count(), static_cast<int>(ClipCatalogue::symbols().size()));
    EXPECT_TRUE(sheet.save(std::string(TP_BINARY_DIR) + "/snapshots/contact-sheet.png", 0xFFF8EC));
    rt::Assets::setDirectory("");
}

// The backdrops large enough to judge: the level's tall sky whole, the shell's two screens.
TEST(ContactSheet, Backdrops) {
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    tp::testing::ContactSheet sheet(3, 420, 1100);
    for (const char* symbol : {"BackGround", "screenBackground", "screenBackgroundPortrait"}) {
        // The screens reach past their design area, so that wider windows stay covered.
        sheet.add(rt::Assets::clip(symbol), symbol, 1);
    }
    EXPECT_TRUE(sheet.save(std::string(TP_BINARY_DIR) + "/snapshots/backdrops.png", 0xFFF8EC));
    rt::Assets::setDirectory("");
}

// The screens and panels, each over the shell's backdrop, large enough to read their texts.
TEST(ContactSheet, ScreensAndPanels) {
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    tp::testing::ContactSheet sheet(3, 560, 440);
    for (const char* symbol : {"screenSelectUser", "screenEnterCode", "screenHeadphones", "popupBig", "popupIngameMenu",
                               "PreloaderClip", "PlatformScreenClip", "TitleScreen", "LevelOverPanelClip"}) {
        auto scene = rt::Sprite::create();
        auto backdrop = rt::Assets::clip("screenBackground");
        auto screen = rt::Assets::clip(symbol);
        auto area = rt::Sprite::create();
        area->graphics().beginFill(0xFFFFFF);
        area->graphics().drawRect(0, 0, 1024, 768);
        area->graphics().endFill();
        // The mask cuts the backdrop to the 1024 × 768 design area, so that nothing of it shows
        // past the screen.
        backdrop->setMask(area);
        scene->addChild(area);
        scene->addChild(backdrop);
        // A negative left edge marks a clip whose origin is its centre, which then goes to 512,
        // 384, half of 1024 × 768. The others stay at 0, 0.
        if (screen->getBounds(screen.get()).x < 0) {  // drawn about its centre
            screen->setX(512);
            screen->setY(384);
        }
        scene->addChild(screen);
        sheet.add(scene, symbol, 1);
    }
    // The guide's half figure standing in its frame, both at the same reference point.
    auto scene = rt::Sprite::create();
    auto frame = rt::Assets::clip("BrigoScreenClip");
    auto brigo = rt::Assets::clip("BrigoClip");
    // Frame 2 is the half figure; it is chosen before pose sets the parts at rest.
    brigo->gotoAndStop(2);
    pose(brigo, *ClipCatalogue::find("BrigoClip"), {});
    // The frame is added first, so the figure is drawn in front of it.
    for (auto& o : {frame, brigo}) {
        o->setPosition(512, 740);
        scene->addChild(o);
    }
    sheet.add(scene, "BrigoScreenClip with BrigoClip #2", 1);
    EXPECT_TRUE(sheet.save(std::string(TP_BINARY_DIR) + "/snapshots/screens.png", 0xFFF8EC));
    rt::Assets::setDirectory("");
}

}  // namespace
