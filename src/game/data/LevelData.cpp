/*
 * Keeps track of which sub-level of a level is being played and moves that position by the steps
 * stored in the current sub-level.
 */
#include "game/data/LevelData.h"

namespace game {

SubLevelData* LevelData::getCurrentSubLevel() {
    if (_currentSubLevelIndex < 0 || static_cast<std::size_t>(_currentSubLevelIndex) >= sublevels.size())
        return nullptr;
    return &sublevels[static_cast<std::size_t>(_currentSubLevelIndex)];
}

void LevelData::nextSubLevel(bool pass) {
    const SubLevelData* current = getCurrentSubLevel();
    if (!current) return;
    // 64-bit arithmetic: a hostile step count must not wrap into range.
    const std::int64_t n = static_cast<std::int64_t>(sublevels.size());
    // One-based position: at index 1 of 5 with passSubLevelUp 2, s is 2 and to is 4, which becomes
    // index 3; a result of 6 would be ignored.
    const std::int64_t s = _currentSubLevelIndex + 1;
    if (pass) {
        const std::int64_t to = s + current->passSubLevelUp;
        if (to <= n && to >= 1) _currentSubLevelIndex = static_cast<std::int32_t>(to - 1);
    } else {
        const std::int64_t to = s - current->failSubLevelDown;
        if (to >= 1 && to <= n) _currentSubLevelIndex = static_cast<std::int32_t>(to - 1);
    }
}

}  // namespace game
