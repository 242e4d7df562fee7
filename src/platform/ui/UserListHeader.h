#pragma once

#include <memory>

#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UIPool.h"
#include "frameworks/ui/UITextField.h"

namespace platform {

// The player list's default row kind: a rounded teal band with a centred white caption.
// Taps do nothing on it. Pooled.
class UserListHeader : public fw::UIPooled<UserListHeader, fw::UIBoxModel> {
public:
    static constexpr double DEFAULT_HEIGHT = 40;
    static constexpr std::uint32_t GRADIENT_TOP = 0x558F91;
    static constexpr std::uint32_t GRADIENT_BOTTOM = 0x497C7D;

    UserListHeader();
    void reset() override;
    void fingerTap(rt::Point) override {}

    std::shared_ptr<fw::UITextField> caption;

protected:
    void applyData(fw::UIDataReader& in) override;
    const char* dataWhere() const override { return "UserListHeader::data"; }
};

}  // namespace platform
