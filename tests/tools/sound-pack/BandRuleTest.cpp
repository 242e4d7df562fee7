/*
 * Builds a pack of animal names alone in a temporary directory, points the asset registry at it,
 * and checks how often the game would loop the name it selects for each duration. The sounds
 * directory and the import function are set through static calls, so the test sets both again at
 * its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sounds/SoundManager.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Settings.h"
#include "sound-pack/Catalogue.h"
#include "sound-pack/Pack.h"
#include "testing/TempDir.h"

using namespace soundpack;
using tp::testing::TempDir;

// The game's band rule on the names a pack really holds: every animal's long name repeats
// 4 times in 5 s, 3 in 4 s, 2 in 3 s; its short name twice in 1 s.
TEST(SoundPackBandRule, GivesTheRepeatCountsTheLevelsAreMadeFor) {
    TempDir pack;
    PackOptions o;
    o.outDir = pack.path();
    o.synthOnly = true;
    o.textsFile = TP_SOUNDPACK_TEXTS;
    o.threads = 2;
    for (const SymbolInfo& s : allSymbols())
        if (s.kind == SymbolKind::AnimalNameLong || s.kind == SymbolKind::AnimalNameShort) o.only.push_back(s.symbol);
    ASSERT_TRUE(buildPack(o).ok);

    rt::Assets::setSoundsDirectory(pack.path());
    game::ImportSounds::init([](const std::string& symbol) { return rt::Assets::sound(symbol); });
    struct Band {
        double duration;
        int repeats;
    };
    // Durations are in milliseconds. The last band is the limit case: in 2 s the long name plays
    // just once.
    const Band longBands[] = {{5000, 4}, {4000, 3}, {3000, 2}, {2000, 1}};
    for (int code = 0; code < ANIMAL_COUNT; ++code) {
        SCOPED_TRACE("animal " + std::to_string(code));
        for (const Band& b : longBands) {
            auto choice = game::SoundManager::selectSound(b.duration, "voice", code);
            ASSERT_TRUE(choice) << b.duration;
            EXPECT_EQ(choice->loops, b.repeats) << b.duration;
        }
        auto shortOne = game::SoundManager::selectSound(1000, "voice", code);
        // Animals without a short name must get no choice at 1 s, rather than a long name that
        // doesn't fit.
        EXPECT_EQ(bool(shortOne), hasShortName(code));
        if (shortOne) {
            EXPECT_EQ(shortOne->loops, 2);
        }
    }
    rt::Assets::setSoundsDirectory(rt::Settings::current().soundsDir);
    game::ImportSounds::init();
}
