#pragma once

#include <memory>

#include "platform/scenes/BaseScene.h"
#include "runtime/display/MovieClip.h"

namespace fw {
class UITextFieldManager;
}

namespace platform {

class ListMenu;
class SimpleButton;

// The player list: the players known on this device and a button that adds one.
class UserListScene : public BaseScene {
public:
    UserListScene();
    ~UserListScene() override;
    void init() override;
    void resize() override;
    void release() override;

    const rt::MovieClipPtr& clip() const { return _clip; }
    const std::shared_ptr<ListMenu>& listMenu() const { return _menu; }

private:
    rt::MovieClipPtr _clip;
    std::unique_ptr<SimpleButton> _addBtn;
    std::unique_ptr<fw::UITextFieldManager> _title;
    std::shared_ptr<ListMenu> _menu;
};

}  // namespace platform
