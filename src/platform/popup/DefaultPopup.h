#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frameworks/ui/UITextFieldManager.h"
#include "platform/IPlatformInterface.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/core/Function.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"

namespace platform {

// The standard popup: a message, a title and up to three buttons on the `popupBig` clip.
// Each button runs its callback, if set, and then has the popup manager hide the popup on
// show. Given a clip of its own, the popup shows that clip unchanged and a variant wires it.
class DefaultPopup : public rt::Sprite, public IPlatformInterface {
public:
    static constexpr std::int32_t FLAG_CLOSE_BTN = 1;
    static constexpr std::int32_t FLAG_OKAY_BTN = 2;
    static constexpr std::int32_t FLAG_SEND_BTN = 4;

    // Captions left unset are the catalogue's "send" (left) and "okay" (right).
    explicit DefaultPopup(rt::MovieClipPtr clip = nullptr, std::int32_t flag = 0,
                          std::optional<std::string> leftCaption = std::nullopt,
                          std::optional<std::string> rightCaption = std::nullopt);
    ~DefaultPopup() override;

    rt::Function<void()> closeCallBack;
    rt::Function<void()> okCallBack;
    rt::Function<void()> sendCallBack;

    // Sets the text and shows it.
    void setMessage(std::string_view text);
    void setTitle(std::string_view text);

    void release() override;
    void init() override {}
    void update(double) override {}
    void onBack() override {}

    const rt::MovieClipPtr& clip() const { return _clip; }
    SimpleButton* closeButton() const { return _closeBtn.get(); }
    SimpleButton* okButton() const { return _okBtn.get(); }
    SimpleButton* sendButton() const { return _sendBtn.get(); }
    fw::UITextFieldManager* messageField() const { return _message.get(); }
    fw::UITextFieldManager* titleField() const { return _title.get(); }

protected:
    // A button on the clip's child of that name, or null when the clip has none.
    std::unique_ptr<SimpleButton> makeButton(std::string_view childName, std::string_view caption);

    rt::MovieClipPtr _clip;

private:
    std::unique_ptr<SimpleButton> makeFlagButton(std::string_view childName, bool shown, std::string_view caption,
                                                 rt::Function<void()> DefaultPopup::*callback);

    std::unique_ptr<SimpleButton> _closeBtn;
    std::unique_ptr<SimpleButton> _okBtn;
    std::unique_ptr<SimpleButton> _sendBtn;
    std::unique_ptr<fw::UITextFieldManager> _message;
    std::unique_ptr<fw::UITextFieldManager> _title;
};

}  // namespace platform
