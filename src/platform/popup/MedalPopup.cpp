/*
 * Lays a medal clip over the standard popup; the base constructor adds its own clip first, so the
 * medal draws above it.
 */
#include "platform/popup/MedalPopup.h"

#include "runtime/assets/Assets.h"

namespace platform {

MedalPopup::MedalPopup(bool showCloseBtn) : DefaultPopup(nullptr, showCloseBtn ? FLAG_CLOSE_BTN : 0) {
    _medal = rt::Assets::clip("Medal");
    _medal->setPosition(512, 520);
    addChild(_medal);
}

void MedalPopup::release() {
    DefaultPopup::release();
    if (_medal) _medal->removeFromParent();
}

}  // namespace platform
