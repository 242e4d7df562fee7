#include "platform/popup/SendDataPopup.h"

#include "platform/server/ServerHelper.h"
#include "runtime/display/Sprite.h"

namespace platform {

namespace {

rt::DisplayObjectPtr circle() {
    auto s = rt::Shape::create();
    s->graphics().beginFill(SendDataPopup::RESEND_COLOUR, 1);
    s->graphics().drawCircle(SendDataPopup::RESEND_X, SendDataPopup::RESEND_Y, SendDataPopup::RESEND_RADIUS);
    s->graphics().endFill();
    return s;
}

}  // namespace

SendDataPopup::SendDataPopup(std::int32_t flag) : DefaultPopup(nullptr, flag) {
    // Two frames of the same circle: it is a button like every other of the shell.
    auto clip = rt::MovieClip::create();
    clip->setName("clip_resend");
    clip->addFrame({circle()});
    clip->addFrame({circle()});
    addChild(clip);
    _resendBtn = std::make_unique<SimpleButton>(clip);
    _resendBtn->onClick = [] { ServerHelper::instance().resendData(); };
    // The button stands in the message's box; the message keeps the box's right edge and
    // height and wraps beside the button instead of under it.
    if (auto* message = messageField()) {
        const double right = message->x() + message->width();
        const double left = RESEND_X + RESEND_RADIUS + MESSAGE_GAP;
        if (message->x() < left && right > left) {
            message->setX(left);
            message->setWidth(right - left);
        }
    }
}

void SendDataPopup::release() {
    DefaultPopup::release();
    if (_resendBtn) {
        _resendBtn->release();
        _resendBtn->clip()->removeFromParent();
    }
}

}  // namespace platform
