/*
 * Answers the requests of the ShellScreens interface by forwarding them to the popup manager, the
 * screen manager and Platform. The class keeps no state of its own, so whatever a call changes
 * lives in those three. The loading and the single-button popups are built here and handed over
 * complete, with their text and action already in place.
 */
#include "platform/scenes/StageScreens.h"

#include <memory>

#include "platform/Platform.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/LoadingPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"

namespace platform {

void StageScreens::showLoading(const std::string& message) {
    auto popup = std::make_shared<LoadingPopup>();
    popup->setMessage(message);
    PopupManager::showPopup(popup);
}

void StageScreens::showError(const std::string& message) { PopupManager::showError(message); }

void StageScreens::showOkOnly(const std::string& message, const Action& ok) {
    auto popup = std::make_shared<DefaultPopup>(nullptr, DefaultPopup::FLAG_OKAY_BTN);
    popup->setMessage(message);
    popup->okCallBack = ok;
    PopupManager::showPopup(popup);
}

void StageScreens::showSendData(const std::string& message, const Action& ok) {
    PopupManager::showSendData(message, ok);
}

void StageScreens::showExpireTodaySession(const std::string& message) { PopupManager::showExpireTodaySession(message); }

void StageScreens::hidePopup() { PopupManager::hidePopup(); }

void StageScreens::changeScene(int scene) { SceneManager::changeScene(scene); }

void StageScreens::nonFrameBrigo() { Platform::nonFrameBrigo(); }

void StageScreens::startGCCycle(const Action& after) { Platform::startGCCycle(after); }

void StageScreens::nextLevel() {
    // Without a handler there is no game to advance, and the request is dropped without a trace
    // line.
    if (Platform::handler) Platform::handler->nextLevel();
}

}  // namespace platform
