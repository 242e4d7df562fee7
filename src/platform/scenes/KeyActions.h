#pragma once

#include <cstdint>

#include "frameworks/core/ContextField.h"
#include "runtime/display/Stage.h"
#include "runtime/events/Event.h"

namespace platform {

// The keyboard's two actions on the shell's screens: Escape (and a device's back key) is the
// back action of the popup on show, or else of the current screen (`onBack`); Enter validates
// the add-player screen's code.
class KeyActions {
public:
    static constexpr std::uint32_t KEY_ENTER = 13;
    static constexpr std::uint32_t KEY_ESCAPE = 27;

    static void listen(const rt::StagePtr& stage);
    static void stop();
    // What a release of the key does; true when something answered it.
    static bool keyReleased(std::uint32_t keyCode);

private:
    static void onKeyUp(rt::Event& e);
    struct State {
        rt::Stage* _stage = nullptr;
    };
    static constexpr fw::ContextField<State, &State::_stage> _stage{};
};

}  // namespace platform
