#pragma once

#include <memory>
#include <string>

#include "frameworks/core/Callbacks.h"
#include "frameworks/core/ContextField.h"
#include "runtime/core/Value.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/text/TextField.h"

namespace platform {

// A short message at the top of the stage that blocks nothing: taps go through it, and it
// fades away on its own after a while.
class Notice : public rt::Sprite {
public:
    static constexpr double SHOW_SECONDS = 10;
    static constexpr double WIDTH = 620;
    static constexpr double HEIGHT = 70;

    // Shows `text` on top of the stage; the notice stays until it has faded or `hide`.
    static std::shared_ptr<Notice> show(const rt::StagePtr& stage, const std::string& text);
    // The notice on show, or null.
    static const std::shared_ptr<Notice>& current() { return _current.ref(); }
    static void hide();

    const rt::TextFieldPtr& field() const { return _field; }

private:
    explicit Notice(const std::string& text);
    static void onTimer(const rt::Value&);
    static void onFaded(const rt::Value&);
    static const fw::ArgsCallback& showTimer();
    static const fw::ArgsCallback& fadeDone();

    rt::TextFieldPtr _field;
    struct State {
        std::shared_ptr<Notice> _current;
    };
    static constexpr fw::ContextField<State, &State::_current> _current{};
};

}  // namespace platform
