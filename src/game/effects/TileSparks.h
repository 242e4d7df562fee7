#pragma once

#include <array>
#include <memory>

#include "frameworks/core/Callbacks.h"
#include "game/effects/SparkParticle.h"
#include "runtime/display/Sprite.h"

namespace fw {
class Dispatcher;
}

namespace game {

// Two short sprays of sparks shooting down and outward from the bottom corners of an
// animal that just landed. It sits beside the animal in the animal's container, steps
// itself on the dispatcher and takes itself away once every spark has faded.
class TileSparks : public rt::Sprite {
public:
    static constexpr int SPARK_COUNT = 12;
    static constexpr double SPARK_LIFE = 0.2;

    // Makes a spray for `host` (its position and parent), `width` apart at its corners,
    // and starts it. The host's parent holds it until it is done.
    static std::shared_ptr<TileSparks> start(fw::Dispatcher& dispatcher, const rt::DisplayObjectPtr& host,
                                             double width);

    TileSparks(fw::Dispatcher& dispatcher, rt::DisplayObjectPtr host, double width);
    ~TileSparks() override;

    // Takes the sparks and itself out, stops stepping and forgets the host.
    void release();

    const std::array<SparkParticlePtr, SPARK_COUNT>& sparks() const { return _sparks; }
    bool running() const { return _running; }

private:
    void update(double dt);

    fw::Dispatcher* _dispatcher;
    rt::DisplayObjectPtr _host;
    std::array<SparkParticlePtr, SPARK_COUNT> _sparks;
    fw::FrameCallback _update;
    bool _running = false;
};

using TileSparksPtr = std::shared_ptr<TileSparks>;

}  // namespace game
