#pragma once

#include <cstdint>

#include "game/gameplay/GamePlay.h"

namespace game {

class AnimalManager;

// The tutorial (level 0): every animal of it floats as a bubble at once, the child taps
// them onto the tower, a bubble that misses comes back, and the level ends when as many
// members have landed as the tutorial has animals. Nothing is heard, judged or logged.
class TutorialGamePlay : public GamePlay {
public:
    TutorialGamePlay(CageManager* cageManager, StackingManager* stackingManager, ScrollManager* scrollManager,
                     AnimalManager* animalManager);

    void startLevel(const LevelData& levelData) override;
    void onBubbleOut(const AnimalPtr& animal) override;
    void onBubbleStack(const AnimalPtr& animal) override;

    const LevelData* levelData() const override { return _hasLevel ? &_levelData : nullptr; }
    std::int32_t landedCount() const { return _landedCount; }

private:
    void addFloating(const AnimalPtr& animal);

    AnimalManager* _animalManager;
    LevelData _levelData;
    bool _hasLevel = false;
    std::int32_t _landedCount = 0;
};

}  // namespace game
