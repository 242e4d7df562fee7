#pragma once

#include <memory>
#include <string_view>

#include "runtime/core/Function.h"
#include "runtime/display/DisplayObjectContainer.h"

namespace platform {

class DefaultPopup;

// Shows the shell's popups one at a time on the popup layer, with the modal window dimming
// everything under it. Wholly static.
class PopupManager {
public:
    PopupManager() = delete;

    // Keeps the popup layer and the modal window, and hides both.
    static void init(std::shared_ptr<rt::DisplayObjectContainer> container,
                     std::shared_ptr<rt::DisplayObject> modalWindow);
    // Replaces the popup on show, if any (its release runs).
    static void showPopup(const std::shared_ptr<DefaultPopup>& popup);
    // Takes the popup away, if any; the modal window goes in every case.
    static void hidePopup();

    static void showError(std::string_view message);
    static void showSendData(std::string_view message, const rt::Function<void()>& okCallBack);
    // Shows nothing in test builds.
    static void showExpireTodaySession(std::string_view message);
    static void showMoreInfo();

    static bool isShow() { return _isShow; }
    static const std::shared_ptr<DefaultPopup>& currentPopup() { return _currentPopup; }

    // Forgets the layers and the popup, for a fresh start in tests.
    static void reset();

private:
    static inline std::shared_ptr<rt::DisplayObjectContainer> _container;
    static inline std::shared_ptr<rt::DisplayObject> _modalWindow;
    static inline std::shared_ptr<DefaultPopup> _currentPopup;
    static inline std::shared_ptr<DefaultPopup> _lastHidden;
    static inline bool _isShow = false;
};

}  // namespace platform
