/*
 * Routes key releases on the stage to whatever is in front. Escape goes to the popup on show, else
 * to the current scene; Enter validates the code on the activation screen. keyReleased() returns
 * whether the key was used.
 */
#include "platform/scenes/KeyActions.h"

#include "platform/popup/DefaultPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/events/EventDispatcher.h"

namespace platform {

namespace {

rt::EventDispatcher::Listener keyListener(void (*f)(rt::Event&)) { return rt::EventDispatcher::Listener(f); }

}  // namespace

void KeyActions::listen(const rt::StagePtr& stage) {
    // Drops the former stage first, so one release is not handled twice.
    stop();
    if (!stage) return;
    // A plain pointer that does not keep the stage alive: stop() must run before the stage goes.
    _stage = stage.get();
    _stage->addEventListener(rt::KeyboardEvent::KEY_UP, keyListener(&KeyActions::onKeyUp));
}

void KeyActions::stop() {
    if (_stage) _stage->removeEventListener(rt::KeyboardEvent::KEY_UP, keyListener(&KeyActions::onKeyUp));
    _stage = nullptr;
}

void KeyActions::onKeyUp(rt::Event& e) {
    if (auto* key = dynamic_cast<rt::KeyboardEvent*>(&e)) keyReleased(key->keyCode);
}

bool KeyActions::keyReleased(std::uint32_t keyCode) {
    if (keyCode == KEY_ESCAPE) {
        // Escape counts as used even when the popup's onBack() does nothing, so the scene
        // underneath never gets it.
        if (PopupManager::isShow()) {
            if (const auto& popup = PopupManager::currentPopup()) popup->onBack();
            return true;
        }
        if (const auto& scene = SceneManager::currentScene()) {
            scene->onBack();
            return true;
        }
        return false;
    }
    // While a popup is up, Enter must not send the code behind it.
    if (keyCode == KEY_ENTER && !PopupManager::isShow()) {
        if (auto activate = std::dynamic_pointer_cast<ActivateScene>(SceneManager::currentScene())) {
            activate->validate();
            return true;
        }
    }
    return false;
}

}  // namespace platform
