#pragma once

#include <memory>

#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UIPool.h"
#include "frameworks/ui/UITextField.h"
#include "frameworks/ui/UIValue.h"

namespace platform {

// One row of the player list: the player's name over the code (or its mask), and a thin
// separator line under every row but the last. Pooled.
class UserListItem : public fw::UIPooled<UserListItem, fw::UIBoxModel> {
public:
    static constexpr double DEFAULT_HEIGHT = 40;

    UserListItem();
    void reset() override;
    void redraw() override;
    void fingerTap(rt::Point p) override;

    std::shared_ptr<fw::UITextField> caption;
    std::shared_ptr<fw::UITextField> score;
    bool line = true;
    fw::UIIndexHandler onTapUser;

protected:
    void applyData(fw::UIDataReader& in) override;
    const char* dataWhere() const override { return "UserListItem::data"; }
};

}  // namespace platform
