#pragma once

#include <memory>

#include "runtime/display/MovieClip.h"

namespace game {

// One little star of a burst: it leaves a circle around the burst's centre along a fixed
// direction and fades out over its life. Made once and reset for every burst.
class StarEffectParticle : public rt::Sprite {
public:
    // `angleDegrees`: 0 points down, 90 to the right.
    StarEffectParticle(double radius, double angleDegrees);

    // Back on the circle, opaque and visible, with a new life, size and speed.
    void reset();
    // Moves and fades; true when the particle died in this step. Hidden ones do nothing.
    bool step(double dt);
    // Takes the star clips out.
    void release();

    double life() const { return _life; }
    double speed() const { return _speed; }
    double startX() const { return _startX; }
    double startY() const { return _startY; }
    const rt::MovieClipPtr& star() const { return _star; }

private:
    rt::MovieClipPtr _star;
    rt::MovieClipPtr _spare;  // part of the artwork, never shown
    double _dirX = 0, _dirY = 0;
    double _startX = 0, _startY = 0;
    double _life = 0;
    double _initialLifeInv = 0;
    double _speed = 0;
};

using StarEffectParticlePtr = std::shared_ptr<StarEffectParticle>;

}  // namespace game
