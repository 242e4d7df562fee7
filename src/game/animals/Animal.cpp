/*
 * Shows one animal through named child clips of its skin: setState() goes through updateRes(),
 * which hides the looks, shows the one that fits, resets the skin's scale and starts or stops the
 * bubble's pulse. The pulse keeps itself going, as the end of each tween adds the opposite one
 * until the tweens are removed. floatStep() moves the skin a frame at a time and shares wobbleY
 * with moveSceneVerticallyBy(). Tweens and the press listener hold a plain pointer to the animal,
 * so release() and the destructor cut both.
 */
#include "game/animals/Animal.h"

#include "frameworks/core/Easing.h"
#include "frameworks/core/Engine.h"
#include "game/Const.h"
#include "runtime/core/Random.h"

namespace game {

namespace {

// Each time is one leg, half a cycle: 2.0 s across against 1.6 s up and down, so the axes fall in
// step only about every 8 s.
constexpr double PULSE_X_SECONDS = 1.0;
constexpr double PULSE_Y_SECONDS = 0.8;
constexpr double PULSE_HIGH = 1.1;
constexpr double PULSE_LOW = 0.9;

rt::EventDispatcher::Listener pressListener(Animal* a, void (Animal::*m)(rt::Event&)) {
    return rt::EventDispatcher::Listener::bind(a, m);
}

}  // namespace

Animal::Animal(rt::MovieClipPtr skinClip, std::int32_t animalCode, std::string animalName, bool isDouble)
    : skin(std::move(skinClip)), code(animalCode), name(std::move(animalName)), doubleBubble(isDouble) {
    // With an empty clip in place of null, skin can be used unchecked from here on; the child
    // lookups then find nothing.
    if (!skin) skin = rt::MovieClip::create();
    _normal = child("clip_normal");
    _float = child("clip_float");
    _bubble = child("clip_bubble");
    _drop = child("clip_drop");
    _stack = child("clip_stack");
    _select = child("clip_select");
    _hit = child("clip_hit");
    skin->addEventListener(rt::PointerEvent::PRESS, pressListener(this, &Animal::onPress));
    _listening = true;
    _currentClip = skin;
    if (_bubble) {
        // The horizontal scale is the base for both axes: at 0.8 the pulse runs between 0.72 and
        // 0.88.
        _bubbleScale = _bubble->scaleX();
        if (auto* ring = _bubble->asContainer())
            if (auto outer = ring->getChildByName("clip_outer")) outer->setVisible(doubleBubble);
    }
    // Made once, each capturing no more than fits in place, so that a leg's callback is
    // copied without allocating.
    _onPulseX = [this](const rt::Value&) { pulseLeg("x", !_swellingX); };
    _onPulseY = [this](const rt::Value&) { pulseLeg("y", !_swellingY); };
    _swellX = rt::Value::record({{"scaleX", PULSE_HIGH * _bubbleScale}});
    _shrinkX = rt::Value::record({{"scaleX", PULSE_LOW * _bubbleScale}});
    _swellY = rt::Value::record({{"scaleY", PULSE_HIGH * _bubbleScale}});
    _shrinkY = rt::Value::record({{"scaleY", PULSE_LOW * _bubbleScale}});
    updateRes();
}

Animal::~Animal() {
    // A pulse still running would call back into an animal that is gone.
    stopPulse();
    if (_listening) skin->removeEventListener(rt::PointerEvent::PRESS, pressListener(this, &Animal::onPress));
}

rt::DisplayObjectPtr Animal::child(const char* childName) const { return skin->getChildByName(childName); }

void Animal::setState(std::int32_t value) {
    _state = value;
    updateRes();
}

rt::DisplayObjectPtr Animal::normalClip() const { return _normal ? _normal : _currentClip; }
rt::DisplayObjectPtr Animal::hitClip() const { return _hit ? _hit : _currentClip; }
rt::DisplayObjectPtr Animal::stackClip() const {
    if (_stack) return _stack;
    if (_normal) return _normal;
    return skin;
}

void Animal::show(const rt::DisplayObjectPtr& clip) {
    clip->setVisible(true);
    _currentClip = clip;
}

// Used when a state's own clip is missing. The normal clip is drawn, but the stack clip, if there
// is one, becomes the current clip; with neither, the current clip stays as it was.
void Animal::fallback() {
    if (_normal) _normal->setVisible(true);
    if (_stack)
        _currentClip = _stack;
    else if (_normal)
        _currentClip = _normal;
}

void Animal::updateRes() {
    if (_bubble) {
        _bubble->setVisible(false);
        stopPulse();
    }
    // _hit is not in this list, so no state change touches its visibility.
    for (auto* clip : {&_normal, &_stack, &_float, &_drop, &_select})
        if (*clip) (*clip)->setVisible(false);
    // Set at every state change, so a scale given to the skin from outside lasts only until the
    // next one.
    skin->setScaleX(Const::SCALE_FACTOR);
    skin->setScaleY(Const::SCALE_FACTOR);

    switch (_state) {
        case STATE_BUBBLE:
        case STATE_FLOAT:
            if (_float)
                show(_float);
            else
                fallback();
            if (_bubble) {
                _bubble->setVisible(true);
                startPulse();
            }
            break;
        case STATE_FALLDOWN:
        case STATE_DROP:
            if (_drop)
                show(_drop);
            else
                fallback();
            break;
        case STATE_STACK:
            if (_stack)
                show(_stack);
            else
                fallback();
            break;
        case STATE_SELECT:
            // Without a select clip nothing takes the place of the looks hidden above, and the
            // current clip stays the last one.
            if (_select) show(_select);
            break;
        default:
            if (_normal) show(_normal);
            break;
    }
}

// ---- bubble pulse: two endless chains of scale tweens, one per axis ----

void Animal::startPulse() {
    // Without this a second start would leave two chains running on each axis.
    stopPulse();
    pulseLeg("x", true);
    pulseLeg("y", true);
}

void Animal::stopPulse() {
    if (_bubble) fw::Engine::removeTween(_bubble);
}

void Animal::pulseLeg(const char* axis, bool swell) {
    const bool horizontal = axis[0] == 'x';
    (horizontal ? _swellingX : _swellingY) = swell;
    const rt::Value& target = horizontal ? (swell ? _swellX : _shrinkX) : (swell ? _swellY : _shrinkY);
    fw::Engine::addTween(std::static_pointer_cast<rt::TweenTarget>(_bubble), 0.0,
                         horizontal ? PULSE_X_SECONDS : PULSE_Y_SECONDS, target,
                         swell ? &fw::Easing::quadOut : &fw::Easing::quadIn, horizontal ? _onPulseX : _onPulseY);
}

// ---- float motion ----

void Animal::floatStep(std::int32_t leftMax, std::int32_t rightMax) {
    // The first call only picks a side at random and takes the present height as the wobble's
    // centre; sideways motion starts with the second call.
    if (horizontalDirection == DIRECTION_INVALID) {
        horizontalDirection = rt::Random::global().next() < 0.5 ? DIRECTION_LEFT : DIRECTION_RIGHT;
        wobbleY = skin->y();
    } else if (horizontalDirection == DIRECTION_LEFT) {
        skin->setX(skin->x() - horizontalSpeed);
        // The turn comes after the bound is passed: with a bound of 100 and a speed of 5, a skin
        // at 102 goes to 97 and then back to 102.
        if (skin->x() < leftMax) horizontalDirection = DIRECTION_RIGHT;
    } else {
        skin->setX(skin->x() + horizontalSpeed);
        if (skin->x() > rightMax) horizontalDirection = DIRECTION_LEFT;
    }
    if (wobbleLimit > 0) {
        if (verticalDirection == DIRECTION_INVALID)
            verticalDirection = rt::Random::global().next() < 0.5 ? DIRECTION_UP : DIRECTION_DOWN;
        if (verticalDirection == DIRECTION_UP) {
            wobbleOffset -= verticalSpeed;
            if (wobbleOffset < -wobbleLimit) verticalDirection = DIRECTION_DOWN;
        } else {
            wobbleOffset += verticalSpeed;
            if (wobbleOffset > wobbleLimit) verticalDirection = DIRECTION_UP;
        }
        // Set from the centre plus the offset, so rounds of wobble add no drift. With a limit of
        // 10 and a speed of 2 the offset reaches 12 before it turns.
        skin->setY(wobbleY + wobbleOffset);
    }
}

void Animal::moveSceneVerticallyBy(double dy) {
    if (_state != STATE_FLOAT) return;
    // The centre moves along with the skin; otherwise the next wobble step would put the skin back
    // at its old height.
    wobbleY += dy;
    skin->setY(skin->y() + dy);
}

// ---- presses and release ----

void Animal::onPress(rt::Event&) {
    if (!clickCallBack) return;
    // The local pointer keeps the animal alive through the callback, even if the callback drops
    // the last other one.
    AnimalPtr self = weak_from_this().lock();
    if (!self) return;
    // The callback may drop its own copy of itself.
    ClickCallBack callback = clickCallBack;
    callback(self);
}

void Animal::release() {
    clickCallBack = {};
    fw::Engine::removeTween(skin);
    stopPulse();
    // The flag lets release() run more than once, and keeps the destructor from removing the
    // listener again.
    if (_listening) {
        skin->removeEventListener(rt::PointerEvent::PRESS, pressListener(this, &Animal::onPress));
        _listening = false;
    }
}

}  // namespace game
