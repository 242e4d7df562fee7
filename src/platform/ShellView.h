#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/geom/Rectangle.h"

namespace platform {

// What a player sees of the shell and where to tap, read from the current context: the
// screen that is up, the sign-in's play button, the ear the headphone check sounds in, the
// popup and its button. Places are stage boxes, for pointer input; a thing not there is
// nullopt. For players that are programs (the automatic child), which act only on this.
class ShellView {
public:
    ShellView() = delete;

    enum class Screen { None, SignIn, HeadphoneCheck, PlayerList, Game };
    static Screen screen();

    // The sign-in's code field holds a whole code.
    static bool codeEntered();
    static std::optional<rt::Rectangle> playButton();
    // While the check listens: the picture of the ear its sound is in.
    static std::optional<rt::Rectangle> earHeard();

    static bool popupShown();
    // The shown popup's text; empty without one.
    static std::string popupMessage();
    static std::optional<rt::Rectangle> popupButton();
    // The day's play is over and its closing popup is up.
    static bool dayEndShown();

    // Sign-ins the service refused in this process.
    static std::int32_t signInsRefused();
};

}  // namespace platform
