#pragma once

#include <cstdint>
#include <memory>

#include "platform/popup/DefaultPopup.h"

namespace platform {

// The failed progress upload: the standard popup and a round resend button, the message
// wrapping in the part of its box right of the button.
class SendDataPopup : public DefaultPopup {
public:
    static constexpr std::uint32_t RESEND_COLOUR = 0x969347;
    static constexpr double RESEND_X = 300, RESEND_Y = 300, RESEND_RADIUS = 50;
    // Between the resend button and the message beside it.
    static constexpr double MESSAGE_GAP = 20;

    explicit SendDataPopup(std::int32_t flag = 0);
    void release() override;

    SimpleButton* resendButton() const { return _resendBtn.get(); }

private:
    std::unique_ptr<SimpleButton> _resendBtn;
};

}  // namespace platform
