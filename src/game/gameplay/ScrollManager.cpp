/*
 * Moves the stack layer and the background down as the tower grows. reposMap turns a tower height
 * into one target offset and starts a tween for each of them. The layer's tween works through this
 * object's "stackY" property, so its steps pass through setStackY and reach onMoveStackLayer,
 * while the background's y is tweened directly. The constructor and setVisibleFrame work out the
 * limits that the background's travel keeps to.
 */
#include "game/gameplay/ScrollManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frameworks/core/Easing.h"
#include "frameworks/core/Engine.h"

namespace game {

ScrollManager::ScrollManager(rt::DisplayObjectPtr stackLayer, rt::DisplayObjectPtr background, double displayWidth,
                             double displayHeight)
    : _stackLayer(std::move(stackLayer)),
      _background(std::move(background)),
      _displayWidth(displayWidth),
      _displayHeight(displayHeight) {
    if (_background) {
        // Home puts the art's bottom edge on the display's bottom: art 2000 high on a display of
        // 768 rests at -1232.
        _backgroundHome = -(_background->height() - _displayHeight);
        _background->setPosition(displayWidth * 0.5, _backgroundHome);
    }
}

ScrollManager::~ScrollManager() { fw::Engine::removeTween(static_cast<rt::TweenTarget*>(this)); }

void ScrollManager::reposMap(double towerHeight, double factor) {
    // On a display 768 high the base is 268, so a tower of 400 moves the layer to 132, and one of
    // 268 or less brings it back to 0.
    const double base = _displayHeight - LINE;
    const double target = towerHeight > base ? towerHeight - base : 0;
    fw::Engine::addTween(static_cast<rt::TweenTarget*>(this), 0, DURATION, rt::Value::record({{"stackY", target}}),
                         &fw::Easing::quadInOut);
    if (_background) {
        double y = target * factor + _backgroundHome;
        if (y > _backgroundTop) y = _backgroundTop;
        fw::Engine::addTween(_background, 0, DURATION, rt::Value::record({{"y", y}}), &fw::Easing::quadInOut);
    }
}

void ScrollManager::setVisibleFrame(double left, double top, double width, double height) {
    _backgroundTop = top;
    if (!_background || width <= 0 || height <= 0) return;
    const double scale = _backgroundScale;
    const auto art = _background->getBounds(_background.get());
    if (art.width <= 0 || art.height <= 0) return;
    // From its reference point (the top edge's centre) the art reaches this far to each side.
    const double reach = std::min(-art.x, art.x + art.width);
    // For a display 1024 wide and a frame from -200 to 1224, 712 is needed on each side of the
    // centre; art that reaches 512 is scaled by 712 / 512, about 1.39.
    const double centre = _displayWidth * 0.5;
    const double needed = std::max(centre - left, left + width - centre);
    double cover = 1;
    if (reach > 0 && needed > reach) cover = needed / reach;
    if (art.y + art.height > 0) cover = std::max(cover, (_displayHeight - top) / (art.y + art.height));
    const double oldHome = _backgroundHome;
    _backgroundScale = cover;
    _background->setScaleX(cover);
    _background->setScaleY(cover);
    _backgroundHome = -(art.height * cover - _displayHeight);
    // Where it stands keeps its distance from home, inside the new limits.
    double y = _background->y() + (_backgroundHome - oldHome);
    if (y > _backgroundTop) y = _backgroundTop;
    if (y < _backgroundHome) y = _backgroundHome;
    if (scale != cover || y != _background->y()) _background->setY(y);
}

double ScrollManager::stackY() const { return _stackLayer ? _stackLayer->y() : 0; }

void ScrollManager::setStackY(double v) {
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
    // The background's tween is found by its pointer, so it has to go before the pointer is
    // dropped.
    if (_background) fw::Engine::removeTween(_background);
    _stackLayer = nullptr;
    _background = nullptr;
}

}  // namespace game
