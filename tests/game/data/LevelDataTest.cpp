/*
 * Writes small level files as text, loads them into LevelDataManager and checks the records it
 * gives back: how values are converted, how pass counts add up, how sub-levels are stepped and
 * what happens to broken files. The helpers build the XML from blocks, and the position of a block
 * in the list is its level number. The manager is static, so a loaded text stays in force until
 * something else is loaded. For that reason the fixture brings back the normal levels after each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/data/LevelDataManager.h"

using game::LevelData;
using game::LevelDataManager;
using game::SubLevelData;

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// One level of a test file. The name serves both as the entry in the level list and as the tag of
// the element that holds the keys, so it must be a valid XML name.
struct Block {
    std::string name;
    Keys keys;
    std::vector<Keys> subLevels;
};

// Values go into CDATA and need no escaping, as long as they do not contain the sequence that
// closes it. The ids are written as they are.
std::string strings(const Keys& keys) {
    std::string x;
    for (const auto& [k, v] : keys) x += "<string id=\"" + k + "\"><![CDATA[" + v + "]]></string>";
    return x;
}

// A level file holding the given blocks, listed in the given order.
std::string levelFile(const std::vector<Block>& blocks) {
    std::string x = "<data><level>";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        x += "<string id=\"level" + std::to_string(i) + "\"><![CDATA[" + blocks[i].name + "]]></string>";
    x += "</level>";
    for (const auto& b : blocks) {
        x += "<" + b.name + ">" + strings(b.keys);
        for (std::size_t n = 0; n < b.subLevels.size(); ++n) {
            // Sub-level tags count from 1, unlike the ids of the level list, which count from 0:
            // the first entry becomes subLevel1.
            const std::string tag = "subLevel" + std::to_string(n + 1);
            x += "<" + tag + ">" + strings(b.subLevels[n]) + "</" + tag + ">";
        }
        x += "</" + b.name + ">";
    }
    return x + "</data>";
}

// The keys of one sub-level. The overlap is given in percent, so "100" is read as 1 and "50" as
// 0.5. The animal set and the fail count are fixed because the tests that use this do not depend
// on them.
Keys sub(const std::string& overlap, const std::string& passType, int single, int dbl, int up = 1, int failDown = 1) {
    return {{"animalSet", "1,2"},
            {"overlap", overlap},
            {"passType", passType},
            {"passCountSingle", std::to_string(single)},
            {"passCountDouble", std::to_string(dbl)},
            {"passSubLevelUp", std::to_string(up)},
            {"failCount", "2"},
            {"failSubLevelDown", std::to_string(failDown)}};
}

// Loading a text replaces the levels for the whole process, so init puts those of the assets back
// before another test can see them.
class LevelFileRules : public ::testing::Test {
protected:
    void TearDown() override { LevelDataManager::init(); }
};

}  // namespace

// Feeds odd values to each kind of key. Integers drop their fraction toward zero, so 2500.9 gives
// 2500 and -3.7 gives -3, and text that is no number gives 0. The overlap and the sky distance are
// floating point and become NaN instead. Flags are true just when the value reads as the integer
// 1, so "1.5" is true while "2" and "true" are not. Strings keep their trailing blanks.
TEST_F(LevelFileRules, KeysAreConvertedByTheirKind) {
    ASSERT_TRUE(LevelDataManager::loadText(levelFile({
        {"tutorial", {}, {}},
        {"odd",
         {{"playDuration", "2500.9"},
          {"levelUpHeight", "-3.7"},
          {"bonusMax", "lots"},
          {"skyObjectMax", "4294967297"},
          {"skyObjectDistance", "abc"},
          {"skyObjectRange", ""},
          {"sublevelCount", "1"},
          {"audioType", "Both "},
          {"animalsVisible", "1.5"},
          {"doubleBubble", "2"},
          {"minAge", "6\\n"}},
         {{{"overlap", "x"}, {"animalSet", "3,,x, 7"}, {"failCount", "2"}}}},
        {"flags", {{"animals", ""}, {"animalsVisible", "true"}, {"doubleBubble", "1"}, {"sublevelCount", "-2"}}, {}},
        {"huge", {{"sublevelCount", "2000000000"}}, {}},
    })));
    // The block named tutorial takes number 0, so the blocks under test begin at level 1.
    auto odd = LevelDataManager::getLevelData(1);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->levelString, "odd");
    EXPECT_EQ(odd->level, 1);
    EXPECT_EQ(odd->playDuration, 2500);
    EXPECT_EQ(odd->levelUpHeight, -3);
    EXPECT_EQ(odd->bonusMax, 0);
    EXPECT_EQ(odd->skyObjectMax, 2147483647);      // stops at the end of the 32-bit range
    EXPECT_EQ(odd->bonusConditionAnimalCount, 0);  // absent
    EXPECT_TRUE(std::isnan(odd->skyObjectDistance));
    EXPECT_EQ(odd->skyObjectRange, 0);
    EXPECT_EQ(odd->audioType, "Both ");
    EXPECT_TRUE(odd->animalsVisible);  // reads as the integer 1
    EXPECT_FALSE(odd->doubleBubble);
    EXPECT_EQ(odd->minAge, 6);  // the line break is a blank
    EXPECT_EQ(odd->animals, (std::vector<std::int32_t>{0}));
    ASSERT_EQ(odd->sublevels.size(), 1u);
    const SubLevelData& s = odd->sublevels[0];
    EXPECT_TRUE(std::isnan(s.overlap));
    // Each part between commas gives one entry: the empty part and the x both become 0, and the
    // blank before 7 is skipped.
    EXPECT_EQ(s.animalSet, (std::vector<std::int32_t>{3, 0, 0, 7}));
    EXPECT_EQ(s.passType, SubLevelData::PASS_SINGLEONLY);
    EXPECT_EQ(s.failCount, 2);
    EXPECT_EQ(s.passCountSingle, 0);
    EXPECT_EQ(s.answerCount, 2);
    EXPECT_EQ(s.subLevelString, "subLevel1");

    auto flags = LevelDataManager::getLevelData(2);
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->animals, (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(flags->animalsVisible);
    EXPECT_TRUE(flags->doubleBubble);
    // A negative count gives no sub-levels at all. The current sub-level is then null, so callers
    // have to check it, while stepping is allowed and does nothing.
    EXPECT_TRUE(flags->sublevels.empty());
    EXPECT_EQ(flags->getCurrentSubLevel(), nullptr);
    flags->nextSubLevel(true);  // nothing to step
    EXPECT_EQ(flags->audioType, "");
    // Sub-levels the count names but the file lacks read as empty ones; a garbled count is
    // capped rather than read for ever.
    auto huge = LevelDataManager::getLevelData(3);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->sublevels.size(), 1000u);
    EXPECT_EQ(huge->sublevels[999].animalSet, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(LevelDataManager::getLevelData(4), nullptr);
}

// A full overlap adds to both totals, any other overlap to the pass total alone. What is added is
// the single count, the double count for doubleOnly, or the larger of the two for singleOrDouble.
// Below full overlap the single count is taken whatever the type. The type must match exactly:
// other capitals or a trailing blank make it single only.
TEST_F(LevelFileRules, PassTotalsCountFullOverlapForBothBars) {
    ASSERT_TRUE(LevelDataManager::loadText(levelFile({
        {"tutorial", {}, {}},
        {"totals",
         {{"sublevelCount", "7"}},
         {sub("100", "singleOnly", 3, 5), sub("100", "doubleOnly", 3, 5), sub("100", "singleOrDouble", 2, 4),
          sub("50", "singleOrDouble", 2, 9), sub("100", "SingleOrDouble", 6, 1), sub("99.99", "doubleonly", 1, 8),
          sub("100", "doubleOnly ", 2, 7), sub("100", "doubleOnly", 50, 50)}},
    })));
    auto data = LevelDataManager::getLevelData(1);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->sublevels.size(), 7u);  // the eighth element is past the count
    struct Expect {
        double overlap;
        std::int32_t passType, startPass, startDouble;
    };
    // Each start is the sum over the sub-levels before it. The first three add 3, 5 and max(2, 4)
    // = 4 to both bars, giving 12 and 12. The fourth has half overlap and adds its single count 2
    // to the pass bar alone, giving 14 and 12. The last three add 6 to both, 1 to the pass bar and
    // 2 to both, which ends in 23 and 20.
    const Expect expected[] = {{1, 0, 0, 0},   {1, 1, 3, 3},        {1, 2, 8, 8},  {0.5, 2, 12, 12},
                               {1, 0, 14, 12}, {0.9999, 0, 20, 18}, {1, 0, 21, 18}};
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& s = data->sublevels[i];
        EXPECT_DOUBLE_EQ(s.overlap, expected[i].overlap) << i;
        EXPECT_EQ(s.passType, expected[i].passType) << i;
        EXPECT_EQ(s.startPassCount, expected[i].startPass) << i;
        EXPECT_EQ(s.startDoubleCount, expected[i].startDouble) << i;
        EXPECT_EQ(s.subLevel, static_cast<std::int32_t>(i + 1));
    }
    EXPECT_EQ(data->totalPassCount, 23);
    EXPECT_EQ(data->totalDoubleCount, 20);
}

// Counts near the ends of the 32-bit range: the totals are exact and each start stops at the
// range's end instead of overflowing.
TEST_F(LevelFileRules, HugePassCountsStopAtTheEndsOfTheRange) {
    ASSERT_TRUE(LevelDataManager::loadText(levelFile({
        {"tutorial", {}, {}},
        {"up",
         {{"sublevelCount", "3"}},
         {sub("0", "singleOnly", 2000000000, 0), sub("0", "singleOnly", 2000000000, 0), sub("0", "singleOnly", 1, 0)}},
        {"down",
         {{"sublevelCount", "3"}},
         {sub("0", "singleOnly", -2000000000, 0), sub("0", "singleOnly", -2000000000, 0),
          sub("0", "singleOnly", 1, 0)}},
        {"both",
         {{"sublevelCount", "3"}},
         {sub("100", "doubleOnly", 0, 2000000000), sub("100", "singleOrDouble", 7, 2000000000),
          sub("100", "doubleOnly", 0, 1)}},
    })));
    struct Expect {
        std::int32_t level;
        double totalPass, totalDouble;
        std::int32_t startPass[3], startDouble[3];
    };
    // In the first case two counts of 2000000000 precede the third sub-level. Their sum of
    // 4000000000 does not fit, so its start stops at 2147483647, while the total, held as a
    // double, is exactly 4000000001. The third case has full overlap and therefore fills both
    // bars. The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an
    // int.
    const Expect expected[] = {
        {1, 4000000001.0, 0, {0, 2000000000, 2147483647}, {0, 0, 0}},
        {2, -3999999999.0, 0, {0, -2000000000, -2147483647 - 1}, {0, 0, 0}},
        {3, 4000000001.0, 4000000001.0, {0, 2000000000, 2147483647}, {0, 2000000000, 2147483647}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.level);
        auto data = LevelDataManager::getLevelData(e.level);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->sublevels.size(), 3u);
        EXPECT_EQ(data->totalPassCount, e.totalPass);
        EXPECT_EQ(data->totalDoubleCount, e.totalDouble);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(data->sublevels[i].startPassCount, e.startPass[i]) << i;
            EXPECT_EQ(data->sublevels[i].startDoubleCount, e.startDouble[i]) << i;
        }
    }
}

// Gives the sub-levels different step widths, so that a step taken with the counts of the wrong
// sub-level would land elsewhere.
TEST_F(LevelFileRules, SubLevelStepsStayInRange) {
    std::vector<Keys> subs;
    for (int up : {1, 4, 1, 1, 2, 1}) subs.push_back(sub("0", "singleOnly", 1, 0, up, 2));
    subs[0] = sub("0", "singleOnly", 1, 0, 1, 5);  // sub-level 1 never goes lower
    subs[3] = sub("0", "singleOnly", 1, 0, 1, 0);
    ASSERT_TRUE(
        LevelDataManager::loadText(levelFile({{"tutorial", {}, {}}, {"steps", {{"sublevelCount", "6"}}, subs}})));
    auto data = LevelDataManager::getLevelData(1);
    ASSERT_TRUE(data);
    // Each step uses the counts of the sub-level it starts from.
    const std::pair<bool, int> steps[] = {{false, 1}, {true, 2}, {true, 6}, {true, 6}, {false, 4},
                                          {false, 4}, {true, 5}, {true, 5}, {false, 3}};
    EXPECT_EQ(data->getCurrentSubLevel()->subLevel, 1);
    // A pass that would lead past the last sub-level is not taken at all, rather than cut short:
    // from 5 a step of 2 would reach 7, so it stays at 5 and not at 6. Sub-level 4 has a fail step
    // of 0 and stays where it is, and a fail from 5 goes down 2 to 3.
    for (const auto& [pass, to] : steps) {
        data->nextSubLevel(pass);
        EXPECT_EQ(data->getCurrentSubLevel()->subLevel, to) << (pass ? "pass" : "fail");
    }
    // Every request is a fresh record.
    EXPECT_EQ(LevelDataManager::getLevelData(1)->getCurrentSubLevel()->subLevel, 1);
}

// Counts the levels from 1 up to and including the given one whose minimum age is above the
// player's. Levels 3 and 4 ask for age 6, so up to level 3 at age 5 gives 1. A level number of 10
// gives 2, as numbers past the last level add nothing. The tutorial asks for 99 here and still is
// not counted.
TEST_F(LevelFileRules, LevelsSkippedForAgeCountOnlyLevelsThatExist) {
    std::vector<Block> blocks = {{"tutorial", {{"minAge", "99"}}, {}}};
    for (int n = 1; n <= 5; ++n)
        blocks.push_back({"level" + std::to_string(n), {{"minAge", n == 3 || n == 4 ? "6" : "0"}}, {}});
    ASSERT_TRUE(LevelDataManager::loadText(levelFile(blocks)));
    const std::tuple<int, int, int> cases[] = {{10, 5, 2}, {10, 6, 0}, {0, 1, 0}, {3, 5, 1}, {2, 0, 0}, {-1, 0, 0}};
    for (const auto& [level, age, skipped] : cases) {
        // A leftover value that no case expects, so that a result of 0 has to be written and
        // cannot simply be the old state.
        LevelDataManager::numLevelsSkipped = 17;
        LevelDataManager::calculateNumSkipped(level, age);
        EXPECT_EQ(LevelDataManager::numLevelsSkipped, skipped) << level << " " << age;
    }
    EXPECT_FALSE(LevelDataManager::isFinishAllLevel(5));
    EXPECT_TRUE(LevelDataManager::isFinishAllLevel(6));
}

// The callback given to init runs once there and once more for each outcome of the web copy, good,
// garbled or failed. Loading a text directly does not run it, which is why the count is still 1
// after the broken file.
TEST_F(LevelFileRules, BrokenFilesLeaveNoLevelsAndAWebCopyCanReplaceTheFile) {
    int calls = 0;
    LevelDataManager::init([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(LevelDataManager::loadText("<data><level>"));
    EXPECT_EQ(LevelDataManager::getLevelData(0), nullptr);
    // With no levels loaded even number 0 lies past the end, so the game counts as finished.
    EXPECT_TRUE(LevelDataManager::isFinishAllLevel(0));

    LevelDataManager::onWebCopyLoaded(levelFile({{"fromweb", {{"playDuration", "700"}}, {}}}));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(LevelDataManager::getLevelData(0)->levelString, "fromweb");
    LevelDataManager::onWebCopyLoaded("not xml <");  // garbled: the file of the assets again
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(LevelDataManager::getLevelData(0)->levelString, "tutorial");
    LevelDataManager::onWebCopyFailed();
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(LevelDataManager::getLevelData(45)->levelString, "level45");
    EXPECT_EQ(LevelDataManager::webCopyUrl("https://example.test"),
              "https://example.test/brenvo/towerpals/strings_en.xml");
}
