#pragma once

#include <memory>

#include "runtime/display/MovieClip.h"

namespace game {

// One spark of a landing spray: it flies straight on and fades out over its life.
class SparkParticle : public rt::Sprite {
public:
    // `angleDegrees`: 0 points right, 90 up; `velocity` in pixels per second, `life` in
    // seconds.
    SparkParticle(double angleDegrees, double velocity, double life);

    // False once faded out (the spark then stays where it is).
    bool update(double dt);

    double dx() const { return _dx; }
    double dy() const { return _dy; }
    const rt::MovieClipPtr& spark() const { return _spark; }

private:
    rt::MovieClipPtr _spark;
    double _dx = 0, _dy = 0;
    double _fadeRate = 0;
};

using SparkParticlePtr = std::shared_ptr<SparkParticle>;

}  // namespace game
