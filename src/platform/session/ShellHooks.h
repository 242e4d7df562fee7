#pragma once

#include <memory>
#include <string>

#include "frameworks/core/ContextField.h"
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

    // What the hooks below hold, one per context.
    struct State {
        Message showLoading;
        Message showError;
        MessageWithOk showOkOnly;
        MessageWithOk showSendData;
        Message showExpireTodaySession;
        Action hidePopup;
        rt::Function<void(int)> changeScene;
        Action nonFrameBrigo;
        rt::Function<void(const Action&)> startGCCycle;
        Action nextLevel;
        rt::Function<bool()> sessionHasFinished;
        rt::Function<void(bool)> setSessionHasFinished;
        rt::Function<std::string()> gameCode;
        rt::Function<std::shared_ptr<DataManager>()> dataManager;
    };

    // The loading popup holding the message.
    static constexpr fw::ContextField<State, &State::showLoading> showLoading{};
    // A popup with close and OK buttons.
    static constexpr fw::ContextField<State, &State::showError> showError{};
    // A popup with only an OK button, whose press runs the action before the popup hides.
    static constexpr fw::ContextField<State, &State::showOkOnly> showOkOnly{};
    // The send-data popup: OK runs the action; its resend button resends the progress.
    static constexpr fw::ContextField<State, &State::showSendData> showSendData{};
    // A popup without buttons (nothing in test builds).
    static constexpr fw::ContextField<State, &State::showExpireTodaySession> showExpireTodaySession{};
    static constexpr fw::ContextField<State, &State::hidePopup> hidePopup{};

    static constexpr fw::ContextField<State, &State::changeScene> changeScene{};
    static constexpr fw::ContextField<State, &State::nonFrameBrigo> nonFrameBrigo{};
    // The memory-collection pause: the loading popup, then the action after it is hidden.
    static constexpr fw::ContextField<State, &State::startGCCycle> startGCCycle{};
    // The game handler's next level.
    static constexpr fw::ContextField<State, &State::nextLevel> nextLevel{};

    static constexpr fw::ContextField<State, &State::sessionHasFinished> sessionHasFinished{};
    static constexpr fw::ContextField<State, &State::setSessionHasFinished> setSessionHasFinished{};
    static constexpr fw::ContextField<State, &State::gameCode> gameCode{};
    static constexpr fw::ContextField<State, &State::dataManager> dataManager{};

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
