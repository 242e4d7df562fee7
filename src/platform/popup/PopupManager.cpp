/*
 * Keeps one popup at a time on the container and switches the modal window with it. The helpers
 * build a popup, give it its text and pass it to showPopup, which clears the old one through
 * hidePopup first. The container and modal window come from init; each use checks them for null,
 * so without them only the current popup and the flag change.
 */
#include "platform/popup/PopupManager.h"

#include "platform/Platform.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/MoreInfoPopup.h"
#include "platform/popup/SendDataPopup.h"

namespace platform {

void PopupManager::init(std::shared_ptr<rt::DisplayObjectContainer> container,
                        std::shared_ptr<rt::DisplayObject> modalWindow) {
    _container = std::move(container);
    _modalWindow = std::move(modalWindow);
    if (_container) _container->setVisible(false);
    if (_modalWindow) _modalWindow->setVisible(false);
}

void PopupManager::showPopup(const std::shared_ptr<DefaultPopup>& popup) {
    // Runs before the null check, so a null popup takes away the one on show and puts nothing in
    // its place.
    if (_currentPopup) hidePopup();
    if (!popup) return;
    _currentPopup = popup;
    if (_container) _container->setVisible(true);
    if (_modalWindow) _modalWindow->setVisible(true);
    if (_container) _container->addChild(popup);
    _isShow = true;
}

void PopupManager::hidePopup() {
    if (_currentPopup) {
        // Forgotten before its release, which may show another popup.
        auto popup = std::move(_currentPopup.ref());
        _currentPopup = nullptr;
        if (_container) {
            _container->removeChild(popup);
            _container->setVisible(false);
        }
        popup->release();
        // Kept until the next hide: a button of this popup may be delivering the press
        // that hid it.
        _lastHidden = std::move(popup);
    }
    if (_modalWindow) _modalWindow->setVisible(false);
    _isShow = false;
}

void PopupManager::showError(std::string_view message) {
    // 1 | 2 gives 3: the close and OK bits, without the send bit 4.
    auto popup = std::make_shared<DefaultPopup>(nullptr, DefaultPopup::FLAG_CLOSE_BTN | DefaultPopup::FLAG_OKAY_BTN);
    popup->setMessage(message);
    showPopup(popup);
}

void PopupManager::showSendData(std::string_view message, const rt::Function<void()>& okCallBack) {
    auto popup = std::make_shared<SendDataPopup>(DefaultPopup::FLAG_OKAY_BTN);
    popup->setMessage(message);
    popup->okCallBack = okCallBack;
    showPopup(popup);
}

void PopupManager::showExpireTodaySession(std::string_view message) {
    if (Platform::test) return;
    // The default flag is 0, so no button bit is set.
    auto popup = std::make_shared<DefaultPopup>();
    popup->setMessage(message);
    showPopup(popup);
}

void PopupManager::showMoreInfo() { showPopup(std::make_shared<MoreInfoPopup>()); }

// A destructor's body runs before the members are destroyed, so the container and popup still
// exist for the hide.
PopupManager::State::~State() { PopupManager::hidePopup(); }

}  // namespace platform
