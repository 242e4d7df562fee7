#include "platform/ui/TapListener.h"

namespace platform {

using Listener = rt::EventDispatcher::Listener;

TapListener::TapListener(rt::DisplayObjectPtr target) : _target(std::move(target)) {}

TapListener::~TapListener() { listen(false); }

void TapListener::listen(bool on) {
    _down = false;
    if (!_target || on == _listening) return;
    _listening = on;
    const auto press = Listener::bind(this, &TapListener::onPress);
    const auto release = Listener::bind(this, &TapListener::onRelease);
    const auto leave = Listener::bind(this, &TapListener::onLeave);
    if (on) {
        _target->addEventListener(rt::PointerEvent::PRESS, press);
        _target->addEventListener(rt::PointerEvent::RELEASE, release);
        _target->addEventListener(rt::PointerEvent::LEAVE, leave);
    } else {
        _target->removeEventListener(rt::PointerEvent::PRESS, press);
        _target->removeEventListener(rt::PointerEvent::RELEASE, release);
        _target->removeEventListener(rt::PointerEvent::LEAVE, leave);
    }
}

void TapListener::onPress(rt::Event&) { _down = true; }

void TapListener::onLeave(rt::Event& e) {
    // Moving between the object's own children is no leaving of it.
    if (e.target() == _target.get()) _down = false;
}

void TapListener::onRelease(rt::Event&) {
    const bool tapped = _down;
    _down = false;
    if (!tapped || !onTap) return;
    // The owner may drop this listener from its handler: nothing of it is touched afterwards.
    const auto handler = onTap;
    handler();
}

}  // namespace platform
