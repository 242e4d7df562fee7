#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/scenes/BaseScene.h"
#include "runtime/display/MovieClip.h"
#include "runtime/events/Event.h"
#include "runtime/text/TextField.h"

namespace fw {
class UITextFieldManager;
}

namespace platform {

class SimpleButton;
class TapListener;

// The add-player screen: an 8-character code, a "Remember me" choice, and the sign-in.
class ActivateScene : public BaseScene {
public:
    static constexpr std::int32_t MAX_CHRS = 8;
    // What the code field takes.
    static constexpr const char* CODE_CHARACTERS = "a-zA-Z0-9 ";

    ActivateScene();
    ~ActivateScene() override;
    void init() override;
    void release() override;
    // Back to the player list, as the close button does when it is shown.
    void onBack() override;

    // The code field's text, hint included.
    std::string code() const;
    bool remember() const { return _remember; }
    const rt::TextFieldPtr& codeField() const { return _codeField; }
    const rt::MovieClipPtr& clip() const { return _clip; }
    const std::unique_ptr<SimpleButton>& closeButton() const { return _closeBtn; }

    // What the Validate button does.
    void validate();

private:
    void onCodeFocus(rt::Event& e);
    void showRemember();
    void listen(bool on);

    rt::MovieClipPtr _clip;
    rt::TextFieldPtr _codeField;
    rt::MovieClipPtr _rememberBox;
    std::string _hint;
    std::unique_ptr<TapListener> _rememberTap;
    // Starts as true, so remember() answers yes until the choice is changed.
    bool _remember = true;
    bool _listening = false;
    std::unique_ptr<SimpleButton> _playBtn;
    std::unique_ptr<SimpleButton> _closeBtn;
    std::unique_ptr<fw::UITextFieldManager> _title;
    std::unique_ptr<fw::UITextFieldManager> _codeText;
    std::unique_ptr<fw::UITextFieldManager> _rememberLabel;
    std::unique_ptr<fw::UITextFieldManager> _descTitle;
    std::unique_ptr<fw::UITextFieldManager> _descBody;
};

}  // namespace platform
