#pragma once

#include <memory>
#include <string_view>

#include "frameworks/core/ContextField.h"
#include "runtime/core/Function.h"
#include "runtime/display/DisplayObjectContainer.h"

namespace platform {

class DefaultPopup;

// Shows the shell's popups one at a time on the popup layer, with the modal window dimming
// everything under it. Wholly static, its state in the current context.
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
    static const std::shared_ptr<DefaultPopup>& currentPopup() { return _currentPopup.ref(); }

    // What the statics below hold, one per context; its end hides the popup.
    struct State {
        State() = default;
        State(const State&) = delete;
        ~State();
        std::shared_ptr<rt::DisplayObjectContainer> _container;
        std::shared_ptr<rt::DisplayObject> _modalWindow;
        std::shared_ptr<DefaultPopup> _currentPopup;
        std::shared_ptr<DefaultPopup> _lastHidden;
        bool _isShow = false;
    };

private:
    template <auto M>
    using Field = fw::ContextField<State, M>;
    static constexpr Field<&State::_container> _container{};
    static constexpr Field<&State::_modalWindow> _modalWindow{};
    static constexpr Field<&State::_currentPopup> _currentPopup{};
    static constexpr Field<&State::_lastHidden> _lastHidden{};
    static constexpr Field<&State::_isShow> _isShow{};
};

}  // namespace platform
