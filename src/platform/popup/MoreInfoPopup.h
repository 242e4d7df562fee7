#pragma once

#include <cstdint>

#include "platform/popup/DefaultPopup.h"

namespace platform {

// A plain popup, by default without buttons.
class MoreInfoPopup : public DefaultPopup {
public:
    explicit MoreInfoPopup(std::int32_t flag = 0) : DefaultPopup(nullptr, flag) {}
};

}  // namespace platform
