#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/animals/Animal.h"
#include "platform/GameServices.h"

namespace game {

class Bonus;
class LevelData;

// The current level's animals (the cage's icons), the animal names and skins, and the
// making of new animals and bonus objects.
class AnimalManager : public platform::IPlatformInterface {
public:
    AnimalManager() = default;
    ~AnimalManager() override;
    AnimalManager(const AnimalManager&) = delete;
    AnimalManager& operator=(const AnimalManager&) = delete;

    // The name written into the training log; "" for a code that is no animal.
    static std::string getName(std::int32_t code);
    // The skin symbol of an animal code; "" for a code that is no animal.
    static std::string getSkinSymbol(std::int32_t code);

    // Null for a code outside the animals.
    AnimalPtr createAnimal(std::int32_t code, bool doubleBubble = false) const;
    std::shared_ptr<Bonus> createRandomBonus() const;

    // Releases the animals of the previous level (their skins stay where they are) and
    // makes one for each of the level's codes, in order, skipping codes that are none.
    void initAnimals(const LevelData* levelData);
    const std::vector<AnimalPtr>& getAnimals() const { return _animals; }

    void release() override;
    void init() override {}
    void update(double) override {}
    void onBack() override {}

private:
    std::vector<AnimalPtr> _animals;
};

}  // namespace game
