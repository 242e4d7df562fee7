#pragma once

#include <memory>

#include "frameworks/ui/UIList.h"
#include "frameworks/ui/UIManager.h"

namespace platform {

// The scrolling list of the players known on this device, on the shell's UI dispatcher.
// A tap on a player signs it in, or asks for its code when the code is not remembered.
class ListMenu : public fw::UIManager {
public:
    static constexpr double LIST_TOP = 120;
    static constexpr double LIST_LEFT = 40;
    static constexpr double LIST_WIDTH = 350;
    static constexpr double LIST_HEIGHT = 500;
    static constexpr double ROW_SPACING = 4;
    static constexpr double ROW_HEIGHT = 70;
    static constexpr const char* MASKED_CODE = "********";

    explicit ListMenu(rt::DisplayObjectContainer* parent);
    static std::shared_ptr<ListMenu> create(rt::DisplayObjectContainer* parent);

    // Fills the list from the player list and lays it out.
    void draw();
    void onTapUser(int row);

    const std::shared_ptr<fw::UIList>& list() const { return _list; }

private:
    std::shared_ptr<fw::UIList> _list;
};

}  // namespace platform
