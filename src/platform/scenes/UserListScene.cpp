/*
 * Builds the player list in init(), redraws its menu on resize and gives the borrowed banner back
 * in release(). Adding a player leads to the sign-in screen. The clip is made first because the
 * button and the title are looked up in it.
 */
#include "platform/scenes/UserListScene.h"

#include "platform/Platform.h"
#include "platform/data/UserManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/SceneText.h"
#include "platform/ui/ListMenu.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/assets/Assets.h"

namespace platform {

UserListScene::UserListScene() = default;
UserListScene::~UserListScene() = default;

void UserListScene::init() {
    _clip = rt::Assets::clip("screenSelectUser");
    addChild(_clip);
    _addBtn = std::make_unique<SimpleButton>(_clip->getChild<rt::MovieClip>("clip_addPlayer"),
                                             scenetext::text("home", "useraddbtn"));
    _addBtn->onClick = [] {
        // Cleared before the change, so the sign-in screen opens with no current player.
        UserManager::instance().currentUser = nullptr;
        SceneManager::changeScene(SceneManager::SCENE_ACTIVATE);
    };
    if (auto close = _clip->getChildByName("clip_close")) close->setVisible(false);
    _menu = ListMenu::create(this);
    _menu->draw();
    _title = scenetext::label(*_clip, "clip_title_lbl", "UserListScene", scenetext::text("home", "userselecttitle"));
    if (Platform::banner) addChild(Platform::banner);
}

void UserListScene::resize() {
    // The menu does not exist until init() has run.
    if (_menu) _menu->redraw();
}

void UserListScene::release() {
    if (_addBtn) _addBtn->release();
    if (_menu) _menu->release();
    // The banner is shared through Platform, so it is removed only while this screen is still its
    // parent.
    if (Platform::banner && Platform::banner->parent() == this) removeChild(Platform::banner);
}

}  // namespace platform
