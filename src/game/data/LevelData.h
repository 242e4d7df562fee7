#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/data/SubLevelData.h"

namespace game {

// One level as read from the level file; play steps its current sub-level and may reorder
// the sub-levels' animal sets, for this level only.
class LevelData {
public:
    std::int32_t level = 0;
    std::string levelString;
    std::int32_t playDuration = 0;
    std::int32_t levelUpHeight = 0;
    std::int32_t sublevelCount = 0;
    std::int32_t bonusMax = 0;
    std::int32_t bonusConditionAnimalCount = 0;
    std::int32_t skyObjectMax = 0;
    std::int32_t skyObjectCondition = 0;
    std::int32_t minAge = 0;
    double skyObjectDistance = 0;
    double skyObjectRange = 0;
    std::string audioType = "soundOnly";
    bool animalsVisible = true;
    bool doubleBubble = false;
    double totalPassCount = 0;
    double totalDoubleCount = 0;
    std::vector<std::int32_t> animals;
    std::vector<SubLevelData> sublevels;

    // The current sub-level, or null for a level without sub-levels. The pointer stays
    // valid as long as the record.
    SubLevelData* getCurrentSubLevel();
    // Up by the current sub-level's passSubLevelUp after a pass, down by its
    // failSubLevelDown after a fail; a step that would leave the range does not move.
    void nextSubLevel(bool pass);

private:
    std::int32_t _currentSubLevelIndex = 0;
};

}  // namespace game
