/*
 * Runs a popup's hide handler and clears it on release.
 */
#include "game/ui/PopupBase.h"

#include <utility>

namespace game {

void PopupBase::hide() {
    // Taken out first, since the handler may release this popup.
    auto f = std::exchange(hideFunc, nullptr);
    f();
}

void PopupBase::release() { hideFunc = nullptr; }

}  // namespace game
