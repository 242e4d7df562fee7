#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frameworks/core/Callbacks.h"
#include "game/effects/StarEffectParticle.h"
#include "runtime/display/Sprite.h"

namespace fw {
class Dispatcher;
}

namespace game {

// A ring of little stars that bursts outward from the effect's position and fades. Three
// sets of particles are made once, so that up to three bursts can overlap without
// anything being made while playing; a fourth restarts the oldest.
class StarEffects : public rt::Sprite {
public:
    static constexpr int PARTICLE_COUNT = 30;
    static constexpr int EFFECT_COUNT = 3;

    // Steps on `dispatcher` (the game's) while a burst is flying.
    StarEffects(fw::Dispatcher& dispatcher, double radius);
    ~StarEffects() override;

    // A burst at the effect's current position, on the next set.
    void pickup();
    void release();

    int setIndex() const { return _setIndex; }
    std::int32_t aliveCount(int set) const { return _aliveCount[set]; }
    const std::vector<StarEffectParticlePtr>& particles(int set) const { return _sets[set]; }
    bool stepping() const { return _stepping; }

private:
    void step(double dt);
    void stopStepping();

    fw::Dispatcher* _dispatcher;
    std::array<std::vector<StarEffectParticlePtr>, EFFECT_COUNT> _sets;
    std::array<std::int32_t, EFFECT_COUNT> _aliveCount{};
    int _setIndex = 0;
    fw::FrameCallback _step;
    bool _stepping = false;
};

using StarEffectsPtr = std::shared_ptr<StarEffects>;

}  // namespace game
