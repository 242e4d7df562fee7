/*
 * Runs a level in which each animal floats as a tappable bubble from the start and nothing counts
 * as wrong. startLevel fills the stack layer through addFloating, onBubbleOut uses the same path
 * to bring a lost bubble back, and onBubbleStack counts landings until the level can end. The
 * level data copied at the start is shared by these steps.
 */
#include "game/gameplay/TutorialGamePlay.h"

#include <string>

#include "game/Const.h"
#include "game/animals/AnimalManager.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/StackingManager.h"
#include "platform/GameServices.h"
#include "runtime/core/Random.h"
#include "runtime/core/Trace.h"

namespace game {

TutorialGamePlay::TutorialGamePlay(CageManager* cageManager, StackingManager* stackingManager,
                                   ScrollManager* scrollManager, AnimalManager* animalManager)
    : GamePlay(cageManager, stackingManager, scrollManager), _animalManager(animalManager) {}

void TutorialGamePlay::addFloating(const AnimalPtr& animal) {
    if (!_stackingManager) return;
    const auto x = static_cast<std::int32_t>(rt::Random::global().next() * Const::WORLD_WIDTH);
    _stackingManager->addBubbleAnimal(animal, x, true, false, _levelData, false);
}

void TutorialGamePlay::startLevel(const LevelData& levelData) {
    // The copy has to come before the bubbles, since addFloating passes _levelData on, both here
    // and later from onBubbleOut.
    _levelData = levelData;
    _hasLevel = true;
    if (_cageManager) {
        _cageManager->setEnable(false);
        _cageManager->setVisible(true);
    }
    if (_animalManager)
        for (const auto& a : _animalManager->getAnimals()) addFloating(a);
    if (_stackingManager) _stackingManager->setClickEnable(true);
    talk("SndClickBubblesToStack");
}

void TutorialGamePlay::onBubbleStack(const AnimalPtr&) {
    ++_landedCount;
    const std::size_t animals = _animalManager ? _animalManager->getAnimals().size() : 0;
    rt::Trace::write("pop count " + std::to_string(_landedCount) + " " + std::to_string(animals));
    // The level ends on the landing that makes the two counts equal: with four animals, landings
    // one to three return here and the fourth goes on.
    if (static_cast<std::size_t>(_landedCount) != animals) return;
    auto& log = platform::Platform::dataManager;
    if (log && log->session()) {
        // A failure in the log is only traced, so endLevel below is still reached.
        try {
            log->stopGame(platform::DataManager::EAR_LEFT);
            log->stopGame(platform::DataManager::EAR_RIGHT);
        } catch (const std::exception& e) {
            rt::Trace::write(std::string("TutorialGamePlay::onBubbleStack: ") + e.what());
        }
    }
    endLevel();
}

void TutorialGamePlay::onBubbleOut(const AnimalPtr& animal) {
    if (!animal) return;
    addFloating(animal);
    if (_stackingManager) _stackingManager->setClickEnable(true);
    talk("SndClickBubblesToStackReminder");
}

}  // namespace game
