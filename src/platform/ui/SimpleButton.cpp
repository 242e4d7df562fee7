#include "platform/ui/SimpleButton.h"

#include "runtime/text/TextField.h"

namespace platform {

using Listener = rt::EventDispatcher::Listener;

SimpleButton::SimpleButton(rt::MovieClipPtr clip, std::string_view caption) : _clip(std::move(clip)) {
    if (!_clip) return;
    _clip->gotoAndStop(1);
    // The field keeps its editor settings: only its text changes.
    if (auto field = _clip->getChild<rt::TextField>("txt_caption")) field->setText(caption);
    listen(true);
}

SimpleButton::~SimpleButton() { listen(false); }

void SimpleButton::listen(bool on) {
    if (!_clip || on == _listening) return;
    _listening = on;
    const auto press = Listener::bind(this, &SimpleButton::onPress);
    const auto release = Listener::bind(this, &SimpleButton::onRelease);
    const auto leave = Listener::bind(this, &SimpleButton::onLeave);
    if (on) {
        _clip->addEventListener(rt::PointerEvent::PRESS, press);
        _clip->addEventListener(rt::PointerEvent::RELEASE, release);
        _clip->addEventListener(rt::PointerEvent::LEAVE, leave);
    } else {
        _clip->removeEventListener(rt::PointerEvent::PRESS, press);
        _clip->removeEventListener(rt::PointerEvent::RELEASE, release);
        _clip->removeEventListener(rt::PointerEvent::LEAVE, leave);
    }
}

void SimpleButton::release() {
    onClick = nullptr;
    listen(false);
    _down = false;
}

bool SimpleButton::visible() const { return _clip && _clip->visible(); }

void SimpleButton::setVisible(bool v) {
    if (_clip) _clip->setVisible(v);
}

void SimpleButton::onPress(rt::Event&) {
    _clip->gotoAndStop(2);
    _down = true;
}

void SimpleButton::onRelease(rt::Event&) {
    _clip->gotoAndStop(1);
    const bool click = _down;
    _down = false;
    if (click && onClick) {
        // The owner may release or drop this button from its handler: work on a copy and
        // touch nothing of ours afterwards.
        const auto handler = onClick;
        handler();
    }
}

void SimpleButton::onLeave(rt::Event& e) {
    // Moving between the clip's own children is no leaving of the clip.
    if (e.target() != _clip.get()) return;
    _clip->gotoAndStop(1);
    _down = false;
}

}  // namespace platform
