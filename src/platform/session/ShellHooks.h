#pragma once

#include <memory>
#include <string>

#include "runtime/core/Function.h"

namespace platform {

class DataManager;

// What the daily limit, the sign-in and the log upload need from the shell: its popups,
// its screen changes and a few of the facade's fields. The shell fills these in when it
// starts; an unset hook does nothing (and answers false, empty or null).
struct ShellHooks {
    using Action = rt::Function<void()>;
    using Message = rt::Function<void(const std::string&)>;
    using MessageWithOk = rt::Function<void(const std::string&, const Action&)>;

    // Screens of the platform's screen manager.
    static constexpr int SCENE_USER_LIST = 0;
    static constexpr int SCENE_ACTIVATE = 1;
    static constexpr int SCENE_HEADPHONE = 2;
    static constexpr int SCENE_GAME = 3;

    // The loading popup holding the message.
    static inline Message showLoading;
    // A popup with close and OK buttons.
    static inline Message showError;
    // A popup with only an OK button, whose press runs the action before the popup hides.
    static inline MessageWithOk showOkOnly;
    // The send-data popup: OK runs the action; its resend button resends the progress.
    static inline MessageWithOk showSendData;
    // A popup without buttons (nothing in test builds).
    static inline Message showExpireTodaySession;
    static inline Action hidePopup;

    static inline rt::Function<void(int)> changeScene;
    static inline Action nonFrameBrigo;
    // The memory-collection pause: the loading popup, then the action after it is hidden.
    static inline rt::Function<void(const Action&)> startGCCycle;
    // The game handler's next level.
    static inline Action nextLevel;

    static inline rt::Function<bool()> sessionHasFinished;
    static inline rt::Function<void(bool)> setSessionHasFinished;
    static inline rt::Function<std::string()> gameCode;
    static inline rt::Function<std::shared_ptr<DataManager>()> dataManager;

    // Forgets every hook.
    static void reset() {
        showLoading = showError = showExpireTodaySession = nullptr;
        showOkOnly = showSendData = nullptr;
        hidePopup = nonFrameBrigo = nextLevel = nullptr;
        changeScene = nullptr;
        startGCCycle = nullptr;
        sessionHasFinished = nullptr;
        setSessionHasFinished = nullptr;
        gameCode = nullptr;
        dataManager = nullptr;
    }
};

}  // namespace platform
