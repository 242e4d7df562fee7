/*
 * Builds the landing sparks, places them beside the host and drives them from the dispatcher until
 * the last one has faded. start() adds the spray to the host's parent and registers the update;
 * when no spark is alive the update calls release(), which undoes both.
 */
#include "game/effects/TileSparks.h"

#include "frameworks/core/Dispatcher.h"
#include "runtime/core/Random.h"
#include "runtime/display/DisplayObjectContainer.h"

namespace game {

std::shared_ptr<TileSparks> TileSparks::start(fw::Dispatcher& dispatcher, const rt::DisplayObjectPtr& host,
                                              double width) {
    auto sparks = std::make_shared<TileSparks>(dispatcher, host, width);
    if (host && host->parent()) host->parent()->addChild(sparks);
    // Registered here and not in the constructor, because update() calls shared_from_this(), which
    // needs a shared_ptr to own the object already.
    dispatcher.addEnterFrameCallback(sparks->_update);
    sparks->_running = true;
    return sparks;
}

TileSparks::TileSparks(fw::Dispatcher& dispatcher, rt::DisplayObjectPtr host, double width)
    : _dispatcher(&dispatcher), _host(std::move(host)), _update(fw::FrameCallback::bind(this, &TileSparks::update)) {
    if (_host) setPosition(_host->x(), _host->y());
    auto& random = rt::Random::global();
    for (int i = 0; i < SPARK_COUNT; ++i) {
        const bool left = i < SPARK_COUNT / 2;
        // With 0 pointing right and 90 up, 180 to 270 runs from left to straight down, and 270 to
        // 360 from straight down to right.
        const double angle = (left ? 180 : 270) + 90 * random.next();
        const double speed = 100 + 100 * random.next();
        auto spark = std::make_shared<SparkParticle>(angle, speed, SPARK_LIFE);
        // A width of 100 puts the two sprays at x -40 and 40.
        spark->setPosition((left ? -0.4 : 0.4) * width, 0);
        addChild(spark);
        _sparks[i] = std::move(spark);
    }
    setMouseEnabled(false);
    setMouseChildren(false);
}

TileSparks::~TileSparks() {
    if (_running && _dispatcher) _dispatcher->removeEnterFrameCallback(_update);
}

void TileSparks::update(double dt) {
    // Releasing takes the spray out of its parent, which may hold the last reference.
    auto keep = shared_from_this();
    bool alive = false;
    for (auto& s : _sparks)
        if (s && s->update(dt)) alive = true;
    if (!alive) release();
}

void TileSparks::release() {
    if (_running && _dispatcher) _dispatcher->removeEnterFrameCallback(_update);
    _running = false;
    for (auto& s : _sparks) {
        if (s) removeChild(s);
        s = nullptr;
    }
    removeFromParent();
    _host = nullptr;
}

}  // namespace game
