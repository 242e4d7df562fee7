#pragma once

#include <memory>
#include <string>

#include "runtime/core/Function.h"

namespace platform {

// What the sign-in, the daily limit and the log upload ask of the screens: popups, screen
// changes, the guide and the memory pause. They announce their requests here and never name
// a screen; the screen side implements this (StageScreens) and the shell installs it in the
// context when it starts. Until then every request is dropped, but the memory pause's
// action runs at once.
class ShellScreens {
public:
    using Action = rt::Function<void()>;

    // Screens of the platform's screen manager.
    static constexpr int SCENE_USER_LIST = 0;
    static constexpr int SCENE_ACTIVATE = 1;
    static constexpr int SCENE_HEADPHONE = 2;
    static constexpr int SCENE_GAME = 3;

    virtual ~ShellScreens() = default;

    // The loading popup holding the message.
    virtual void showLoading(const std::string& message) = 0;
    // A popup with close and OK buttons.
    virtual void showError(const std::string& message) = 0;
    // A popup with only an OK button, whose press runs the action before the popup hides.
    virtual void showOkOnly(const std::string& message, const Action& ok) = 0;
    // The send-data popup: OK runs the action; its resend button resends the progress.
    virtual void showSendData(const std::string& message, const Action& ok) = 0;
    // A popup without buttons (nothing in test builds).
    virtual void showExpireTodaySession(const std::string& message) = 0;
    virtual void hidePopup() = 0;
    virtual void changeScene(int scene) = 0;
    virtual void nonFrameBrigo() = 0;
    // The memory-collection pause: the loading popup, then the action after it is hidden.
    virtual void startGCCycle(const Action& after) = 0;
    // The game handler's next level.
    virtual void nextLevel() = 0;

    // The current context's screens.
    static ShellScreens& current();
    // Replaces the current context's screens.
    static void install(std::shared_ptr<ShellScreens> screens);
};

}  // namespace platform
