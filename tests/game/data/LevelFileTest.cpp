/*
 * Checks the level file that comes with the game rather than how files are read. It loads the
 * levels from the assets, pins the tutorial and the head of level 1, and then goes through all
 * levels to see that each can be played to its end. For this it compares the records with the raw
 * XML and with the recordings the sound manager can find. A change to the level data that breaks a
 * play rule shows up here, with the level and sub-level named in the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "game/data/LevelDataManager.h"
#include "game/sounds/SoundManager.h"

using game::LevelData;
using game::LevelDataManager;
using game::SoundManager;
using game::SubLevelData;

namespace {

// Loads the levels of the assets before each test, so the result does not depend on what other
// tests in the same process have loaded.
class LevelFile : public ::testing::Test {
protected:
    void SetUp() override { LevelDataManager::init(); }
};

// The kinds a round of the level can present, as the play rules draw them; an unknown
// type keeps the previous round's kinds, which before the first round are spoken names.
std::vector<std::string> kindsOf(const std::string& audioType) {
    // The names are compared exactly. The tutorial has an empty audio type and so ends in the
    // fallback, which means its animals need spoken names.
    if (audioType == "soundOnly") return {"sound"};
    if (audioType == "voiceOnly") return {"voice"};
    if (audioType == "both") return {"sound", "voice"};
    return {"voice"};
}

// The values the tutorial and level 1 share.
void expectFirstHead(const LevelData& d) {
    EXPECT_EQ(d.playDuration, 5000);
    EXPECT_EQ(d.levelUpHeight, 10);
    EXPECT_EQ(d.bonusMax, 10);
    EXPECT_EQ(d.bonusConditionAnimalCount, 3);
    EXPECT_EQ(d.skyObjectMax, 10);
    EXPECT_EQ(d.skyObjectCondition, 5);
    EXPECT_EQ(d.skyObjectDistance, 200);
    EXPECT_EQ(d.skyObjectRange, 100);
}

}  // namespace

// Pins each value of the tutorial. It has a single sub-level, which one single pass completes, and
// a fail step of 0, since there is nothing lower to go to.
TEST_F(LevelFile, TutorialIsTheFixedRecord) {
    auto t = LevelDataManager::getLevelData(0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->level, 0);
    EXPECT_EQ(t->levelString, "tutorial");
    EXPECT_EQ(t->animals, (std::vector<std::int32_t>{0, 1, 2, 3}));
    expectFirstHead(*t);
    EXPECT_EQ(t->sublevelCount, 1);
    EXPECT_EQ(t->audioType, "");
    EXPECT_FALSE(t->animalsVisible);
    EXPECT_EQ(t->minAge, 0);
    EXPECT_FALSE(t->doubleBubble);
    EXPECT_EQ(t->totalPassCount, 1);
    EXPECT_EQ(t->totalDoubleCount, 0);
    ASSERT_EQ(t->sublevels.size(), 1u);
    const SubLevelData& s = t->sublevels[0];
    EXPECT_EQ(s.animalSet, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(s.overlap, 0);
    EXPECT_EQ(s.passType, SubLevelData::PASS_SINGLEONLY);
    EXPECT_EQ(s.passCountSingle, 1);
    EXPECT_EQ(s.passCountDouble, 0);
    EXPECT_EQ(s.passSubLevelUp, 1);
    EXPECT_EQ(s.failCount, 1);
    EXPECT_EQ(s.failSubLevelDown, 0);
    EXPECT_EQ(s.answerCount, 2);
    EXPECT_EQ(s.startPassCount, 0);
    EXPECT_EQ(s.startDoubleCount, 0);
    EXPECT_EQ(s.subLevel, 1);
    EXPECT_EQ(s.subLevelString, "subLevel1");
    // The current sub-level is a pointer into the record's own list, not a copy, so it is valid no
    // longer than the record and its list.
    EXPECT_EQ(t->getCurrentSubLevel(), &t->sublevels[0]);
}

TEST_F(LevelFile, LevelOneHeadAndTheListBounds) {
    auto one = LevelDataManager::getLevelData(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->levelString, "level1");
    EXPECT_EQ(one->animals, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    expectFirstHead(*one);
    EXPECT_EQ(one->sublevelCount, 6);

    // The list holds the tutorial and levels 1 to 45, which makes 46 entries. Number 45 is
    // therefore the last valid one, and 46 is the first that gives null and counts as finished.
    EXPECT_EQ(LevelDataManager::getStrings("level").size(), 46u);
    EXPECT_FALSE(LevelDataManager::isFinishAllLevel(45));
    EXPECT_TRUE(LevelDataManager::isFinishAllLevel(46));
    EXPECT_EQ(LevelDataManager::getLevelData(46), nullptr);
    EXPECT_EQ(LevelDataManager::getLevelData(-1), nullptr);
    EXPECT_EQ(LevelDataManager::getNextLevelData(*one)->levelString, "level2");
    EXPECT_EQ(LevelDataManager::getNextLevelData(*LevelDataManager::getLevelData(45)), nullptr);
    for (int n = 1; n <= 45; ++n)
        EXPECT_EQ(LevelDataManager::getLevelData(n)->levelString, "level" + std::to_string(n));
}

// Tries every combination of level, sub-level, kind and animal that a round can draw. Each must
// have a recording for the play duration of its level, so lengthening or shortening playDuration
// in the data can break this test. With the type "both", the noise and the spoken name are each
// required.
TEST_F(LevelFile, EveryAnimalARoundCanDrawHasARecording) {
    // The fixture prepares the levels only, so the recordings have to be set up here before they
    // are asked for.
    SoundManager::init();
    for (int n = 0; n <= 45; ++n) {
        auto level = LevelDataManager::getLevelData(n);
        ASSERT_TRUE(level) << n;
        for (const auto& sub : level->sublevels)
            for (const std::string& kind : kindsOf(level->audioType))
                for (std::int32_t code : sub.animalSet)
                    EXPECT_TRUE(SoundManager::selectSound(level->playDuration, kind, code).has_value())
                        << "level " << n << " " << sub.subLevelString << " " << kind << " " << level->playDuration
                        << " ms, animal " << code;
        // The cage introduces every animal with its longest noise.
        for (std::int32_t code : level->animals) {
            EXPECT_GT(SoundManager::findLongestDuration(code), 0) << code;
        }
    }
}

TEST_F(LevelFile, EveryLevelIsPlayableToItsEnd) {
    pugi::xml_document doc;
    // Reads the same file a second time without the manager, so that the records can be compared
    // with what is really written in it.
    ASSERT_TRUE(doc.load_file(TP_SOURCE_DIR "/assets/levels.xml"));
    for (int n = 0; n <= 45; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        auto level = LevelDataManager::getLevelData(n);
        ASSERT_TRUE(level);
        std::size_t present = 0;
        for (auto child : doc.child("data").child(level->levelString.c_str()).children())
            if (std::string(child.name()).rfind("subLevel", 0) == 0) ++present;
        // The manager trusts the count: sub-levels the file lacks are filled with empty records
        // and surplus ones are left out. Neither would be noticed in the record itself, so the
        // count is compared with the elements present.
        EXPECT_EQ(static_cast<std::size_t>(level->sublevelCount), present);
        ASSERT_FALSE(level->sublevels.empty());
        EXPECT_GE(level->playDuration, 500);

        const std::set<std::int32_t> cage(level->animals.begin(), level->animals.end());
        // A set drops duplicates, so equal sizes mean that no animal is listed twice.
        EXPECT_EQ(cage.size(), level->animals.size());
        EXPECT_LE(level->animals.size(), 8u);  // icons stay readable in the cage
        for (const auto& s : level->sublevels) {
            SCOPED_TRACE(s.subLevelString);
            const std::set<std::int32_t> set(s.animalSet.begin(), s.animalSet.end());
            EXPECT_EQ(set.size(), s.animalSet.size());
            EXPECT_GE(set.size(), 2u);
            // A round may draw only animals that sit in the cage of the level.
            for (std::int32_t code : s.animalSet) EXPECT_TRUE(cage.count(code)) << code;
            EXPECT_GE(s.passSubLevelUp, 1);
            EXPECT_GE(s.failCount, 1);
            EXPECT_GE(s.failSubLevelDown, 0);
            const bool full = s.overlap == 1;
            const bool doubleCounts = level->doubleBubble && s.passType != SubLevelData::PASS_SINGLEONLY;
            // The single count is needed unless the sub-level is passed by double rounds alone,
            // which takes both the type doubleOnly and a level with double bubbles.
            if (s.passType != SubLevelData::PASS_DOUBLEONLY || !level->doubleBubble) {
                EXPECT_GE(s.passCountSingle, 1);
            }
            if (doubleCounts) {
                // Double rounds happen only at full overlap, with four different animals.
                EXPECT_TRUE(full);
                EXPECT_GE(s.passCountDouble, 1);
                EXPECT_GE(set.size(), 4u);
            }
            // This holds in levels without double bubbles as well, which the block above does not
            // reach.
            if (s.passType == SubLevelData::PASS_SINGLEORDOUBLE) {
                EXPECT_GE(s.passCountDouble, 1);
            }
        }
        // The tutorial has one sub-level with no overlap, so it cannot end at full overlap as the
        // others must.
        if (n == 0) continue;
        // Overlap climbs from none to full, and once full stays full (double mode carries
        // over to the next sub-level).
        EXPECT_EQ(level->sublevels.front().overlap, 0);
        EXPECT_EQ(level->sublevels.back().overlap, 1);
        for (std::size_t i = 1; i < level->sublevels.size(); ++i)
            EXPECT_GE(level->sublevels[i].overlap, level->sublevels[i - 1].overlap);
        // Adds up the pass counts again from the sub-levels, apart from the manager's own sum. At
        // full overlap singleOrDouble adds the larger count, so 2 and 4 add 4, and doubleOnly adds
        // the double count. In the remaining cases the single count is added.
        EXPECT_EQ(level->totalPassCount, [&] {
            double sum = 0;
            for (const auto& s : level->sublevels)
                sum += s.overlap == 1 && s.passType == SubLevelData::PASS_SINGLEORDOUBLE
                           ? std::max(s.passCountSingle, s.passCountDouble)
                       : s.overlap == 1 && s.passType == SubLevelData::PASS_DOUBLEONLY ? s.passCountDouble
                                                                                       : s.passCountSingle;
            return sum;
        }());
    }
}

// At age 5 some levels are left out but no more than 8, and at age 12 none are.
TEST_F(LevelFile, AgeSkipsOnlyTheChallengeLevels) {
    LevelDataManager::calculateNumSkipped(45, 5);
    const std::int32_t youngest = LevelDataManager::numLevelsSkipped;
    EXPECT_GT(youngest, 0);
    EXPECT_LE(youngest, 8);  // a five-year-old still plays most of the programme
    LevelDataManager::calculateNumSkipped(45, 12);
    EXPECT_EQ(LevelDataManager::numLevelsSkipped, 0);
    // Asking for age 5 once more must give the first number again, which shows that each call
    // starts its count anew.
    LevelDataManager::calculateNumSkipped(45, 5);
    EXPECT_EQ(LevelDataManager::numLevelsSkipped, youngest);
    // A minimum age of 0 keeps these two levels from being skipped at any age, so every player
    // starts with them.
    for (int n : {1, 2}) {
        auto level = LevelDataManager::getLevelData(n);
        EXPECT_EQ(level->minAge, 0);
        EXPECT_EQ(level->audioType, "soundOnly");  // first levels: noises only
    }
}
