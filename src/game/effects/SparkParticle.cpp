/*
 * Gives a spark clip a random size, turns its angle and velocity into a fixed motion, and lets
 * each update move and dim it until the alpha runs out.
 */
#include "game/effects/SparkParticle.h"

#include <cmath>
#include <numbers>

#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"

namespace game {

SparkParticle::SparkParticle(double angleDegrees, double velocity, double life)
    : _spark(rt::Assets::clip("Spark")), _fadeRate(life > 0 ? 1 / life : 0) {
    const double scale = 0.25 + 0.75 * rt::Random::global().next();
    _spark->setScaleX(scale);
    _spark->setScaleY(scale);
    addChild(_spark);
    const double a = angleDegrees * std::numbers::pi / 180;
    _dx = std::cos(a) * velocity;
    // Screen y grows downward, so the sine is negated to make 90 degrees fly up.
    _dy = -std::sin(a) * velocity;
    setMouseEnabled(false);
    setMouseChildren(false);
    // It only moves and fades: one small picture.
    setCacheAsBitmap(true);
}

// A life of 0.2 gives a rate of 5, so a dt of 0.1 takes a full alpha down to 0.5.
bool SparkParticle::update(double dt) {
    // A spark of no life is gone at once.
    const double alpha = _fadeRate > 0 ? this->alpha() - _fadeRate * dt : 0;
    if (alpha <= 0) {
        setAlpha(0);
        return false;
    }
    setAlpha(alpha);
    setPosition(x() + _dx * dt, y() + _dy * dt);
    return true;
}

}  // namespace game
