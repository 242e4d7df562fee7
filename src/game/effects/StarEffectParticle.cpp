/*
 * Works out a star's direction and starting point once, then replays the flight: reset() puts the
 * star back on its circle with fresh random values, and step() moves and fades it until its life
 * runs out. Visibility doubles as the alive flag, so a star does nothing between its construction
 * and the first reset().
 */
#include "game/effects/StarEffectParticle.h"

#include <cmath>
#include <numbers>

#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"

namespace game {

StarEffectParticle::StarEffectParticle(double radius, double angleDegrees) {
    const double a = angleDegrees * std::numbers::pi / 180;
    // Sine drives x and cosine drives y, so 0 degrees gives (0, 1), which is down on screen, and
    // 90 gives (1, 0).
    _dirX = std::sin(a);
    _dirY = std::cos(a);
    _startX = _dirX * radius;
    _startY = _dirY * radius;
    _star = rt::Assets::clip("StarParticle");
    _spare = rt::Assets::clip("StarParticle");
    _spare->setVisible(false);
    addChild(_star);
    addChild(_spare);
    setMouseEnabled(false);
    setMouseChildren(false);
    setVisible(false);
    // It only moves and fades while it flies: one small picture per burst.
    setCacheAsBitmap(true);
}

void StarEffectParticle::reset() {
    auto& random = rt::Random::global();
    _star->setVisible(true);
    _spare->setVisible(false);
    setPosition(_startX, _startY);
    setAlpha(1);
    setVisible(true);
    _life = 1 + random.next();
    _initialLifeInv = 1 / _life;
    const double scale = 0.1 + 0.4 * random.next();
    setScaleX(scale);
    setScaleY(scale);
    _speed = 100 + 100 * random.next();
}

bool StarEffectParticle::step(double dt) {
    if (!visible()) return false;
    setPosition(x() + _dirX * _speed * dt, y() + _dirY * _speed * dt);
    _life -= dt;
    if (_life <= 0) {
        _life = 0;
        setAlpha(1);
        // Hiding the star makes later steps return false, so its death is reported once per
        // reset().
        setVisible(false);
        return true;
    }
    setAlpha(_life * _initialLifeInv);
    return false;
}

void StarEffectParticle::release() {
    if (_star) removeChild(_star);
    if (_spare) removeChild(_spare);
    _star = nullptr;
    _spare = nullptr;
    setVisible(false);
}

}  // namespace game
