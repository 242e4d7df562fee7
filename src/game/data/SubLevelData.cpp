/*
 * Turns the level file's exact, case-sensitive word for the pass rule into its number.
 */
#include "game/data/SubLevelData.h"

namespace game {

std::int32_t SubLevelData::passTypeFromText(const std::string& word) {
    if (word == "doubleOnly") return PASS_DOUBLEONLY;
    if (word == "singleOrDouble") return PASS_SINGLEORDOUBLE;
    return PASS_SINGLEONLY;
}

}  // namespace game
