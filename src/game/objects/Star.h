#pragma once

#include "game/animals/Animal.h"

namespace game {

// A sky object placed above the tower; reaching it pays a bonus.
class Star : public Animal {
public:
    static constexpr const char* SKIN_SYMBOL = "StarRes";
    Star();
};

}  // namespace game
