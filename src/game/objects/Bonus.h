#pragma once

#include "game/animals/Animal.h"

namespace game {

// A bonus object: falls onto the tower when the tower reaches a star. Its skin shows one
// of its frames, chosen at random.
class Bonus : public Animal {
public:
    static constexpr const char* SKIN_SYMBOL = "BonusObject";
    Bonus();
};

}  // namespace game
