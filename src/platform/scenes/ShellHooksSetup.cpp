/*
 * Fills the slots of ShellHooks with small functions that pass each request on to the popups, the
 * screen manager or Platform, so code that calls through the hooks need not include any of these.
 * Nothing is captured: each function reads the shell's state when it is called, not when it is
 * connected. Two popups are put together here, while the others are left to PopupManager.
 */
#include "platform/scenes/ShellHooksSetup.h"

#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/LoadingPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/session/ShellHooks.h"

namespace platform {

void connectShellHooks() {
    using Action = ShellHooks::Action;
    ShellHooks::showLoading = [](const std::string& message) {
        auto popup = std::make_shared<LoadingPopup>();
        popup->setMessage(message);
        PopupManager::showPopup(popup);
    };
    ShellHooks::showError = [](const std::string& message) { PopupManager::showError(message); };
    ShellHooks::showOkOnly = [](const std::string& message, const Action& ok) {
        // The message and the action are set before the popup is handed over, so it is complete by
        // the time it is shown.
        auto popup = std::make_shared<DefaultPopup>(nullptr, DefaultPopup::FLAG_OKAY_BTN);
        popup->setMessage(message);
        popup->okCallBack = ok;
        PopupManager::showPopup(popup);
    };
    ShellHooks::showSendData = [](const std::string& message, const Action& ok) {
        PopupManager::showSendData(message, ok);
    };
    ShellHooks::showExpireTodaySession = [](const std::string& message) {
        PopupManager::showExpireTodaySession(message);
    };
    ShellHooks::hidePopup = [] { PopupManager::hidePopup(); };
    ShellHooks::changeScene = [](int scene) { SceneManager::changeScene(scene); };
    ShellHooks::nonFrameBrigo = [] { Platform::nonFrameBrigo(); };
    ShellHooks::startGCCycle = [](const Action& after) { Platform::startGCCycle(after); };
    ShellHooks::nextLevel = [] {
        // Tested at each call, since the handler may be set after the hooks are connected; with
        // none, the request does nothing.
        if (Platform::handler) Platform::handler->nextLevel();
    };
    ShellHooks::sessionHasFinished = []() -> bool { return Platform::sessionHasFinished; };
    ShellHooks::setSessionHasFinished = [](bool finished) { Platform::sessionHasFinished = finished; };
    ShellHooks::gameCode = [] { return Platform::gameCode(); };
    ShellHooks::dataManager = []() -> std::shared_ptr<DataManager> { return Platform::dataManager; };
}

}  // namespace platform
