#pragma once

#include "platform/popup/DefaultPopup.h"

namespace platform {

// The waiting notice: a message and no button; only the popup manager's hide removes it.
class LoadingPopup : public DefaultPopup {
public:
    LoadingPopup() : DefaultPopup(nullptr, 0) {}
};

}  // namespace platform
