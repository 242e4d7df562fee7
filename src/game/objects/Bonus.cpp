/*
 * Builds a bonus as an Animal whose skin is a clip stopped on a random frame.
 */
#include "game/objects/Bonus.h"

#include <algorithm>
#include <cmath>

#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"

namespace game {

namespace {

rt::MovieClipPtr randomFrameSkin() {
    rt::MovieClipPtr skin = rt::Assets::clip(Bonus::SKIN_SYMBOL);
    const int frames = skin->totalFrames();
    // MovieClip frames count from 1, hence the 1 added to the draw.
    const int frame = 1 + rt::Random::global().below(frames);
    skin->gotoAndStop(std::clamp(frame, 1, frames));
    return skin;
}

}  // namespace

Bonus::Bonus() : Animal(randomFrameSkin(), ANIMAL_BONUS, "") {}

}  // namespace game
