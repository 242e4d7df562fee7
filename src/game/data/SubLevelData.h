#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game {

// One sub-level of a level: the animals a round draws from, the ears' overlap, and when a
// run of rounds passes or fails it.
class SubLevelData {
public:
    static constexpr const char* PREFIX = "subLevel";
    static constexpr std::int32_t PASS_SINGLEONLY = 0;
    static constexpr std::int32_t PASS_DOUBLEONLY = 1;
    static constexpr std::int32_t PASS_SINGLEORDOUBLE = 2;

    // "singleOnly", "doubleOnly" or "singleOrDouble", exactly; anything else is single only.
    static std::int32_t passTypeFromText(const std::string& word);

    double overlap = 0;
    std::int32_t passType = PASS_SINGLEONLY;
    std::int32_t passCountSingle = 0;
    std::int32_t passCountDouble = 0;
    std::int32_t passSubLevelUp = 0;
    std::int32_t failCount = 0;
    std::int32_t failSubLevelDown = 0;
    std::int32_t answerCount = 2;
    std::int32_t startPassCount = 0;
    std::int32_t startDoubleCount = 0;
    std::int32_t subLevel = 0;
    std::string subLevelString;
    std::vector<std::int32_t> animalSet;
};

}  // namespace game
