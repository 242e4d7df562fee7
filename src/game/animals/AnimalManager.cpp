/*
 * Turns animal codes into names, skin symbols and Animal objects. A code is the row's index in one
 * fixed table, so reordering the rows would change what the codes in the level file mean.
 * initAnimals builds the level's list through createAnimal, getAnimals hands that list out, and
 * release works on the same list.
 */
#include "game/animals/AnimalManager.h"

#include "game/data/LevelData.h"
#include "game/objects/Bonus.h"
#include "runtime/assets/Assets.h"

namespace game {

namespace {

// The two strings differ for some rows: code 2 is logged as "Cat Meow" but takes its clip from the
// symbol "Meow".
struct AnimalInfo {
    const char* name;
    const char* skin;
};

// By animal code. The names go into the training log as they stand.
constexpr AnimalInfo ANIMALS[] = {
    {"Bee", "Bee"},           {"Bobcat", "Bobcat"},       {"Cat Meow", "Meow"},
    {"Cat Purr", "Cat"},      {"Chicken", "Chick"},       {"Chimp", "Monkey"},
    {"Cow", "Cow"},           {"Cricket", "Cricket"},     {"Craw", "Craw"},
    {"Dog", "Dog"},           {"Donkey", "AnimalDonkey"}, {"Elephant", "AnimalElephant"},
    {"Frog", "AnimalFrog"},   {"HorseRun", "HorseRun"},   {"Owl", "AnimalOwl"},
    {"Pig", "Pig"},           {"Snake", "AnimalSnake"},   {"Seagull", "Seagull"},
    {"Seal", "Seal"},         {"Wolf", "Wolf"},           {"Tiger", "Tiger"},
    {"Bird", "AnimalBird"},   {"Duck", "Duck"},           {"Hawk", "Eagle"},
    {"Horse", "AnimalHorse"}, {"Sheep", "AnimalSheep"},   {"Rooster", "Hen"},
    {"Goose", "Goose"},
};
constexpr std::int32_t ANIMAL_COUNT = static_cast<std::int32_t>(std::size(ANIMALS));

bool isAnimal(std::int32_t code) { return code >= 0 && code < ANIMAL_COUNT; }

}  // namespace

AnimalManager::~AnimalManager() { release(); }

std::string AnimalManager::getName(std::int32_t code) { return isAnimal(code) ? ANIMALS[code].name : ""; }

std::string AnimalManager::getSkinSymbol(std::int32_t code) { return isAnimal(code) ? ANIMALS[code].skin : ""; }

AnimalPtr AnimalManager::createAnimal(std::int32_t code, bool doubleBubble) const {
    if (!isAnimal(code)) return nullptr;
    return std::make_shared<Animal>(rt::Assets::clip(ANIMALS[code].skin), code, ANIMALS[code].name, doubleBubble);
}

std::shared_ptr<Bonus> AnimalManager::createRandomBonus() const { return std::make_shared<Bonus>(); }

void AnimalManager::initAnimals(const LevelData* levelData) {
    if (!levelData) return;
    // Must come before clear(), because release walks the list; a null levelData returns earlier
    // and leaves the old animals in place.
    release();
    _animals.clear();
    for (std::int32_t code : levelData->animals)
        if (AnimalPtr a = createAnimal(code)) _animals.push_back(std::move(a));
}

// The list stays filled, so getAnimals still returns the released animals until the next
// initAnimals.
void AnimalManager::release() {
    for (auto& a : _animals) a->release();
}

}  // namespace game
