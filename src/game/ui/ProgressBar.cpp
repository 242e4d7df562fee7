/*
 * Scales a bar and a marker as shares of a level's step count. init sets the size of a step, and
 * update turns a position into the bar's scale.
 */
#include "game/ui/ProgressBar.h"

#include <algorithm>

#include "runtime/assets/Assets.h"

namespace game {

ProgressBar::ProgressBar() : _clip(rt::Assets::clip("ProgressClip")) {
    addChild(_clip);
    _bar = _clip->getChildByName("clip_bar");
    _double = _clip->getChildByName("clip_double");
    _hourglass = _clip->getChild<rt::MovieClip>("clip_hourglass");
    if (_bar) _bar->setScaleX(0);
    if (_hourglass) _hourglass->gotoAndStop(1);
    setPosition(X, Y);
    setMouseChildren(false);
}

void ProgressBar::init(double steps, double doubleSteps) {
    _steps = steps;
    _doubleSteps = doubleSteps;
    // A level without steps would divide by zero and hand the renderer a broken scale.
    _stepSize = steps > 0 ? 1 / steps : 0;
    _position = 0;
    if (_bar) _bar->setScaleX(0);
    // With 20 steps and 5 double steps the marker's scale is 0.25.
    if (_double) _double->setScaleX(_stepSize * _doubleSteps);
}

void ProgressBar::update(double pos) {
    // With 20 steps, 30 becomes 20 and fills the bar. The inner max keeps the upper bound from
    // falling below the lower one, which clamp requires.
    _position = std::clamp(pos, 0.0, std::max(_steps, 0.0));
    if (_bar) _bar->setScaleX(_stepSize * _position);
}

void ProgressBar::release() {
    if (_clip) removeChild(_clip);
    _clip = nullptr;
    _bar = nullptr;
    _double = nullptr;
    _hourglass = nullptr;
}

}  // namespace game
