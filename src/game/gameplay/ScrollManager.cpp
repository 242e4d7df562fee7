/*
 * Turns a tower height into an offset and tweens the layer and the background to it with equal
 * duration and easing. The manager is itself the tween target for the layer: each tween step
 * reaches setTweenProperty, then setStackY, which moves the layer and reports the step. The
 * background has its own tween on y and sends no report.
 */
#include "game/gameplay/ScrollManager.h"

#include <cmath>
#include <limits>

#include "frameworks/core/Easing.h"
#include "frameworks/core/Engine.h"

namespace game {

ScrollManager::ScrollManager(rt::DisplayObjectPtr stackLayer, rt::DisplayObjectPtr background, double displayWidth,
                             double displayHeight)
    : _stackLayer(std::move(stackLayer)), _background(std::move(background)), _displayHeight(displayHeight) {
    if (_background) {
        // Lines up the bottom edges: a 2000 high background on a 768 display starts at -1232.
        _backgroundHome = -(_background->height() - _displayHeight);
        _background->setPosition(displayWidth * 0.5, _backgroundHome);
    }
}

ScrollManager::~ScrollManager() { fw::Engine::removeTween(static_cast<rt::TweenTarget*>(this)); }

void ScrollManager::reposMap(double towerHeight, double factor) {
    // With a 768 display the base is 268, so a tower of 400 gives 132 and one up to 268 gives 0.
    const double base = _displayHeight - LINE;
    const double target = towerHeight > base ? towerHeight - base : 0;
    fw::Engine::addTween(static_cast<rt::TweenTarget*>(this), 0, DURATION, rt::Value::record({{"stackY", target}}),
                         &fw::Easing::quadInOut);
    if (_background) {
        double y = target * factor + _backgroundHome;
        // Above 0 the background's top edge would come into view.
        if (y > 0) y = 0;
        fw::Engine::addTween(_background, 0, DURATION, rt::Value::record({{"y", y}}), &fw::Easing::quadInOut);
    }
}

double ScrollManager::stackY() const { return _stackLayer ? _stackLayer->y() : 0; }

void ScrollManager::setStackY(double v) {
    // Taken before setY, since stackY reads the layer's live position.
    const double dy = stackY() - v;
    if (_stackLayer) _stackLayer->setY(v);
    onMoveStackLayer(dy);
}

double ScrollManager::getTweenProperty(std::string_view name) const {
    return name == "stackY" ? stackY() : std::numeric_limits<double>::quiet_NaN();
}

void ScrollManager::setTweenProperty(std::string_view name, double value) {
    if (name == "stackY") setStackY(value);
}

void ScrollManager::release() {
    fw::Engine::removeTween(static_cast<rt::TweenTarget*>(this));
    if (_background) fw::Engine::removeTween(_background);
    _stackLayer = nullptr;
    _background = nullptr;
}

}  // namespace game
