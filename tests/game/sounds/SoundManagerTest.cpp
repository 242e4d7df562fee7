/*
 * Checks the sound catalogue and the rule that picks a recording from it, without playing
 * anything. ImportSounds::init fills static lists through a function that maps a symbol to a
 * sound, and here that function returns silence of a known length. The tests then read the lists
 * directly or ask SoundManager what it would choose for a duration, kind and animal code. Because
 * the lists are shared, a test that depends on lengths has to call init first, as the fixture's
 * SetUp does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sounds/SoundManager.h"

using game::ImportSounds;
using game::SoundManager;

namespace {

// At 44.1 samples per millisecond, 10 ms makes 441 samples. A fraction of a sample is cut off.
rt::Sound silenceOf(double ms) { return rt::Sound::fromMono(std::vector<float>(static_cast<std::size_t>(ms * 44.1))); }

// Recordings of known lengths: long names 1200 ms, short names 700 ms, noises 10 ms.
rt::Sound soundOf(const std::string& symbol) {
    // The symbol's ending decides: animalVoice3_long gets 1200 ms, while animalSound3_2s matches
    // neither ending and gets 10 ms, whatever its band.
    if (symbol.ends_with("_long")) return silenceOf(1200);
    if (symbol.ends_with("_short")) return silenceOf(700);
    return silenceOf(10);
}

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ImportSounds::init(soundOf); }
};

}  // namespace

// Each row is an animal code and each column a band, longest first. Row 26, "---x--", therefore
// has a 2-second noise and nothing else.
TEST_F(SoundManagerTest, CatalogueHoldsExactlyThePresenceTable) {
    // 5 s, 4 s, 3 s, 2 s, 1 s, 0.5 s noise per code, as the recording sets were cut.
    const char* expected[28] = {"xxxxxx", "x--x--", "xxxxxx", "xx-xxx", "xxxxxx", "xxxxxx", "x--x--",
                                "xxxxxx", "xxxxxx", "xxxxxx", "x-xx--", "x-x---", "xxxxxx", "xxxxxx",
                                "xxxxxx", "xxxxx-", "xxxxxx", "x-xxx-", "xxxxxx", "x-----", "-x-x--",
                                "--xxx-", "--xxx-", "--x---", "--xx--", "--xxx-", "---x--", "----xx"};
    // Both this array and the tags below must keep the column order of the table, since one index
    // runs through all three.
    const ImportSounds::SoundList* lists[6] = {&ImportSounds::_5sSoundList, &ImportSounds::_4sSoundList,
                                               &ImportSounds::_3sSoundList, &ImportSounds::_2sSoundList,
                                               &ImportSounds::_1sSoundList, &ImportSounds::_05sSoundList};
    const char* tags[6] = {"5", "4", "3", "2", "1", "05"};
    for (int code = 0; code < 28; ++code) {
        for (int b = 0; b < 6; ++b) {
            const auto& e = (*lists[b])[code];
            if (expected[code][b] == 'x') {
                EXPECT_EQ(e.symbol, "animalSound" + std::to_string(code) + "_" + tags[b] + "s");
                EXPECT_EQ(e.lengthMs(), 10);
            } else {
                EXPECT_TRUE(e.empty()) << code << " band " << tags[b];
            }
        }
        // Unlike the noises and the short names, a long name is there for each of the 28 codes.
        EXPECT_EQ(ImportSounds::_longVoiceList[code].symbol, "animalVoice" + std::to_string(code) + "_long");
        EXPECT_EQ(ImportSounds::_longVoiceList[code].lengthMs(), 1200);
        // A short name exactly where there is a 1-second noise.
        EXPECT_EQ(ImportSounds::_shortVoiceList[code].empty(), expected[code][4] == '-') << code;
        if (!ImportSounds::_shortVoiceList[code].empty()) {
            EXPECT_EQ(ImportSounds::_shortVoiceList[code].symbol, "animalVoice" + std::to_string(code) + "_short");
        }
    }
}

// Both sounds are 10 ms of silence, so they can differ only as instances, while the symbol stays
// the same.
TEST_F(SoundManagerTest, EveryStartBuildsNewInstances) {
    const rt::Sound before = ImportSounds::_2sSoundList[26].sound;
    ImportSounds::init(soundOf);
    EXPECT_FALSE(ImportSounds::_2sSoundList[26].sound == before);
    EXPECT_EQ(ImportSounds::_2sSoundList[26].symbol, "animalSound26_2s");
}

// The answer is the length of the longest band the animal has, not of its recording, which is 10
// ms here. Row 20 of the table, "-x-x--", gives 4000. Codes outside the catalogue give 0.
TEST_F(SoundManagerTest, LongestNoisePerAnimal) {
    for (int code = 0; code < 20; ++code) EXPECT_EQ(SoundManager::findLongestDuration(code), 5000) << code;
    const std::pair<int, double> cases[] = {{20, 4000}, {21, 3000}, {23, 3000}, {25, 3000}, {26, 2000},
                                            {27, 1000}, {28, 0},    {-1, 0},    {1000, 0}};
    for (const auto& [code, ms] : cases) EXPECT_EQ(SoundManager::findLongestDuration(code), ms) << code;
}

// A duration is first rounded down to a band, so 4999 counts as 4 seconds, and only that band is
// looked up. Code 3 has no 3-second noise, so 3500 selects nothing. For names the band also
// settles the repeats: 2500 falls into the 2000 band and plays a 1200 ms name once, although two
// would fit into 2500. The short name is given twice at 1000 and once at 999.
TEST_F(SoundManagerTest, BandRulePicksRecordingAndRepeats) {
    struct Case {
        double duration;
        const char* kind;
        int code;
        const char* symbol;  // nullptr: nothing selected
        int loops;
    };
    const Case cases[] = {
        {5000, "sound", 0, "animalSound0_5s", 1},
        {5000, "sound", 21, nullptr, 0},  // no 5 s cut, though shorter ones exist
        {4999, "sound", 0, "animalSound0_4s", 1},
        {3500, "sound", 3, nullptr, 0},
        {2000, "sound", 26, "animalSound26_2s", 1},
        {1999, "sound", 27, "animalSound27_1s", 1},
        {500, "sound", 27, "animalSound27_05s", 1},
        {499, "sound", 0, nullptr, 0},
        {-5, "voice", 0, nullptr, 0},
        {5000, "voice", 0, "animalVoice0_long", 4},  // 5000 / 1200
        {4000, "voice", 19, "animalVoice19_long", 3},
        {3000, "voice", 23, "animalVoice23_long", 2},
        {2500, "voice", 1, "animalVoice1_long", 1},
        {1500, "voice", 1, nullptr, 0},  // no short name
        {1000, "voice", 27, "animalVoice27_short", 2},
        {999, "voice", 2, "animalVoice2_short", 1},
        {2000, "", 6, "animalVoice6_long", 1},  // anything but "sound" is the spoken name
        {2000, "Sound", 6, "animalVoice6_long", 1},
        {2000, "sound", 28, nullptr, 0},
        {2000, "voice", -1, nullptr, 0},
    };
    for (const auto& c : cases) {
        auto choice = SoundManager::selectSound(c.duration, c.kind, c.code);
        if (!c.symbol) {
            EXPECT_FALSE(choice.has_value()) << c.duration << " " << c.kind << " " << c.code;
            continue;
        }
        ASSERT_TRUE(choice.has_value()) << c.duration << " " << c.kind << " " << c.code;
        EXPECT_EQ(choice->sound.symbol, c.symbol);
        EXPECT_EQ(choice->loops, c.loops) << c.symbol;
    }
}

// In the 5000 band the count is how often the name fits, and 5000 / 6000 gives 0. That is still a
// choice, not an empty result. The 3000 band answers 2 even with no length known, so its count
// does not depend on one.
TEST(SoundManagerLengths, NamesLongerThanTheWindowFitZeroTimes) {
    ImportSounds::init([](const std::string&) { return silenceOf(6000); });
    EXPECT_EQ(SoundManager::selectSound(5000, "voice", 4)->loops, 0);
    ImportSounds::init();  // lengths not known: a fitting band plays the name once
    EXPECT_EQ(SoundManager::selectSound(5000, "voice", 4)->loops, 1);
    EXPECT_EQ(SoundManager::selectSound(3000, "voice", 4)->loops, 2);
}
