/*
 * Checks the catalogue of sound symbols: which symbols exist, whether the repository's texts match
 * the spoken ones, how faulty text lines are reported, and what a pack folder lacks. A
 * hand-written table tests findSymbol(), while allSymbols() supplies the full list that the texts
 * and the folder are held against. The tests share no state, and those that need files write them
 * into a TempDir of their own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "sound-pack/Audio.h"
#include "sound-pack/Catalogue.h"
#include "testing/TempDir.h"

using namespace soundpack;
using tp::testing::TempDir;

TEST(Catalogue, FollowsThePresenceTable) {
    struct Case {
        const char* symbol;
        bool present;
    };
    // Presence follows no simple range, so the rows pair present symbols with absent neighbours:
    // animal 26 has a 2-second noise but no 1-second one.
    const Case cases[] = {
        {"animalSound0_5s", true},
        {"animalSound0_05s", true},
        {"animalSound1_4s", false},
        {"animalSound1_2s", true},
        {"animalSound3_3s", false},
        {"animalSound3_4s", true},
        {"animalSound15_05s", false},
        {"animalSound19_5s", true},
        {"animalSound19_4s", false},
        {"animalSound20_5s", false},
        {"animalSound20_4s", true},
        {"animalSound23_3s", true},
        {"animalSound26_2s", true},
        {"animalSound26_1s", false},
        {"animalSound27_05s", true},
        {"animalSound27_2s", false},
        {"animalSound28_2s", false},
        {"animalVoice1_short", false},
        {"animalVoice1_long", true},
        {"animalVoice27_short", true},
        {"animalVoice27_long", true},
        {"animalVoice28_long", false},
        {"SndPositive16", true},
        {"SndPositive17", false},
        {"SndBonus5", true},
        {"SndTap5", true},
        {"SndTapTurnHeadphonesAround", true},
        {"SndNewAnimalsLevel3", true},
        {"SndPopPop", true},
    };
    for (const Case& c : cases) EXPECT_EQ(findSymbol(c.symbol).has_value(), c.present) << c.symbol;

    std::set<std::string> seen;
    int noises = 0, longNames = 0, shortNames = 0;
    for (const SymbolInfo& s : allSymbols()) {
        // insert() gives false in `second` for a symbol already in the set, which exposes
        // duplicates.
        EXPECT_TRUE(seen.insert(s.symbol).second) << s.symbol << " twice";
        noises += s.kind == SymbolKind::AnimalNoise;
        longNames += s.kind == SymbolKind::AnimalNameLong;
        shortNames += s.kind == SymbolKind::AnimalNameShort;
    }
    EXPECT_EQ(longNames, ANIMAL_COUNT);
    // Short names for exactly the animals with a 1-second noise.
    for (int code = 0; code < ANIMAL_COUNT; ++code)
        EXPECT_EQ(findSymbol("animalVoice" + std::to_string(code) + "_short").has_value(),
                  findSymbol("animalSound" + std::to_string(code) + "_1s").has_value())
            << code;
    // Fixed totals catch a band added or lost outside the table above; a deliberate change to the
    // catalogue has to change them too.
    EXPECT_EQ(noises, 113);
    EXPECT_EQ(shortNames, 19);
}

TEST(Catalogue, TheRepositoryTextsCoverEverySpokenSound) {
    std::vector<std::string> problems;
    auto texts = readTexts(TP_SOUNDPACK_TEXTS, &problems);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (const SymbolInfo& s : allSymbols()) {
        bool spoken = s.kind == SymbolKind::Speech || s.kind == SymbolKind::AnimalNameLong ||
                      s.kind == SymbolKind::AnimalNameShort;
        // Works both ways: a spoken symbol without a text fails, and so does a text for a noise or
        // an effect.
        EXPECT_EQ(texts.count(s.symbol), spoken ? 1u : 0u) << s.symbol;
    }
}

TEST(Catalogue, ReportsBrokenTextLines) {
    TempDir dir;
    std::string path = dir.path() + "/texts.tsv";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // readTexts() opens it.
    std::ofstream(path) << "# comment\n"
                        << "SndAwesome\tAwesome!\n"
                        << "SndAwesome\tAgain\n"
                        << "no tab here\n"
                        << "SndPop\tpop\n"
                        << "SndNothing\tWho?\n"
                        << "animalVoice3_short\tPurr\r\n";
    std::vector<std::string> problems;
    auto texts = readTexts(path, &problems);
    // Seven lines give two texts and four problems; the comment counts as neither. The first
    // SndAwesome wins over the second, and the carriage return after "Purr" is dropped.
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts["SndAwesome"], "Awesome!");
    EXPECT_EQ(texts["animalVoice3_short"], "Purr");
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find("line 3"), std::string::npos);
    EXPECT_NE(problems[1].find("no tab"), std::string::npos);
    EXPECT_NE(problems[2].find("SndPop"), std::string::npos);
    EXPECT_NE(problems[3].find("SndNothing"), std::string::npos);

    problems.clear();
    EXPECT_TRUE(readTexts(dir.path() + "/none.tsv", &problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

TEST(Catalogue, ListsWhatAPackFolderIsMissing) {
    TempDir dir;
    Audio tone{PACK_RATE, std::vector<float>(441, 0.1f)};
    for (const SymbolInfo& s : allSymbols())
        if (s.symbol != "SndThud" && s.symbol != "animalSound5_1s")
            writeWav(dir.path() + "/" + s.symbol + ".wav", tone);
    // Present but not a sound, and present at the wrong rate: both as good as missing.
    std::ofstream(dir.path() + "/SndPop.wav") << "not a wave file";
    // Overwrites the good file that the loop wrote for this symbol.
    writeWav(dir.path() + "/SndTap3.wav", Audio{22050, std::vector<float>(441, 0.1f)});

    auto missing = missingSymbols(dir.path());
    // Order counts in this comparison, and it is not alphabetical: SndThud comes before SndTap3.
    EXPECT_EQ(missing, (std::vector<std::string>{"animalSound5_1s", "SndPop", "SndThud", "SndTap3"}));
    // A folder that does not exist lacks every symbol rather than raising an error.
    EXPECT_EQ(missingSymbols(dir.path() + "/nowhere").size(), allSymbols().size());
}
