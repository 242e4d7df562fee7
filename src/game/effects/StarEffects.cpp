/*
 * Cycles through prebuilt sets of stars, one per burst, and stays on the dispatcher only while
 * stars are flying. pickup() resets a set and registers the step; each step lowers a set's count
 * as its stars die, and the callback is removed when the counts add up to zero.
 */
#include "game/effects/StarEffects.h"

#include "frameworks/core/Dispatcher.h"

namespace game {

StarEffects::StarEffects(fw::Dispatcher& dispatcher, double radius)
    // A callback that holds only `this` is stored without a heap block, so that
    // registering it again for every burst allocates nothing.
    : _dispatcher(&dispatcher), _step([this](double dt) { step(dt); }) {
    for (auto& set : _sets) {
        set.reserve(PARTICLE_COUNT);
        for (int i = 0; i < PARTICLE_COUNT; ++i) {
            // 30 stars spaced 12 degrees apart close the full 360.
            auto p = std::make_shared<StarEffectParticle>(radius, i * 12.0);
            addChild(p);
            set.push_back(std::move(p));
        }
    }
    setMouseEnabled(false);
    setMouseChildren(false);
}

StarEffects::~StarEffects() { stopStepping(); }

void StarEffects::pickup() {
    _setIndex = (_setIndex + 1) % EFFECT_COUNT;
    // A set still in flight can start over at the full count, since reset() makes all its stars
    // alive again.
    _aliveCount[_setIndex] = PARTICLE_COUNT;
    for (auto& p : _sets[_setIndex]) p->reset();
    if (!_dispatcher) return;
    // Removing first keeps the step registered once when bursts overlap; a second registration
    // would move the stars twice per frame.
    _dispatcher->removeEnterFrameCallback(_step);
    _dispatcher->addEnterFrameCallback(_step);
    _stepping = true;
}

void StarEffects::step(double dt) {
    std::int32_t alive = 0;
    for (int s = 0; s < EFFECT_COUNT; ++s) {
        for (auto& p : _sets[s])
            if (p->step(dt)) --_aliveCount[s];
        alive += _aliveCount[s];
    }
    if (alive <= 0) stopStepping();
}

void StarEffects::stopStepping() {
    if (_stepping && _dispatcher) _dispatcher->removeEnterFrameCallback(_step);
    _stepping = false;
}

void StarEffects::release() {
    stopStepping();
    for (auto& set : _sets) {
        for (auto& p : set) {
            p->release();
            removeChild(p);
        }
        set.clear();
    }
    _aliveCount = {};
    _dispatcher = nullptr;
}

}  // namespace game
