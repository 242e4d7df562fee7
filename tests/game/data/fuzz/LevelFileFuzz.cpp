// libFuzzer target: any bytes as the level file (which can arrive from the web), every level
// it names read, walked to the next and its skips counted for every age.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/data/LevelDataManager.h"
#include "runtime/core/Trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rt::Trace::setQuiet(true);
    if (!game::LevelDataManager::loadText(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    for (std::int32_t level = -1; level < 8 && !game::LevelDataManager::isFinishAllLevel(level); ++level) {
        auto current = game::LevelDataManager::getLevelData(level);
        if (current) (void)game::LevelDataManager::getNextLevelData(*current);
        for (std::int32_t age : {-1, 0, 5, 12, 2147483647}) game::LevelDataManager::calculateNumSkipped(level, age);
    }
    (void)game::LevelDataManager::getStrings("level");
    return 0;
}
