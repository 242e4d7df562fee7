/*
 * Builds a star as an Animal from the StarRes clip, under the ANIMAL_SKY code.
 */
#include "game/objects/Star.h"

#include "runtime/assets/Assets.h"

namespace game {

Star::Star() : Animal(rt::Assets::clip(SKIN_SYMBOL), ANIMAL_SKY, "") {}

}  // namespace game
