/*
 * Builds a popup either around a clip supplied by the caller or from the "popupBig" asset, whose
 * buttons and text fields it looks up by name. A click runs the matching callback and then has
 * PopupManager hide the popup. Parts that are not found stay null, and the other methods skip
 * them.
 */
#include "platform/popup/DefaultPopup.h"

#include "platform/data/LevelDataManager.h"
#include "platform/popup/PopupManager.h"
#include "runtime/assets/Assets.h"
#include "runtime/text/TextField.h"

namespace platform {

namespace {

// Gives null for a missing clip, an unknown name or a child of another type, so callers need one
// check only.
template <class T>
std::shared_ptr<T> child(const rt::MovieClipPtr& clip, std::string_view name) {
    return clip ? std::dynamic_pointer_cast<T>(clip->findDescendant(name)) : nullptr;
}

// The field stays hidden until setMessage or setTitle gives it a text, so the asset's own
// placeholder never shows.
std::unique_ptr<fw::UITextFieldManager> hiddenText(const rt::MovieClipPtr& clip, std::string_view name, bool bold) {
    auto field = child<rt::TextField>(clip, name);
    if (!field) return nullptr;
    auto manager = std::make_unique<fw::UITextFieldManager>(field, bold, fw::UITextFieldManager::ALIGN_CENTER);
    field->setVisible(false);
    return manager;
}

}  // namespace

DefaultPopup::DefaultPopup(rt::MovieClipPtr clip, std::int32_t flag, std::optional<std::string> leftCaption,
                           std::optional<std::string> rightCaption) {
    // A supplied clip is only displayed: no buttons or texts are bound, so setMessage and setTitle
    // do nothing on such a popup.
    if (clip) {
        _clip = std::move(clip);
        addChild(_clip);
        return;
    }
    _clip = rt::Assets::clip("popupBig");
    addChild(_clip);
    const auto& strings = LevelDataManager::sharedManager();
    _closeBtn = makeFlagButton("clip_close", flag & FLAG_CLOSE_BTN, "", &DefaultPopup::closeCallBack);
    _okBtn =
        makeFlagButton("clip_rightButton", flag & FLAG_OKAY_BTN,
                       rightCaption ? *rightCaption : strings.getString("popup", "okay"), &DefaultPopup::okCallBack);
    _sendBtn =
        makeFlagButton("clip_leftButton", flag & FLAG_SEND_BTN,
                       leftCaption ? *leftCaption : strings.getString("popup", "send"), &DefaultPopup::sendCallBack);
    _message = hiddenText(_clip, "txt_message", false);
    _title = hiddenText(_clip, "txt_title", true);
}

DefaultPopup::~DefaultPopup() = default;

std::unique_ptr<SimpleButton> DefaultPopup::makeButton(std::string_view childName, std::string_view caption) {
    auto clip = child<rt::MovieClip>(_clip, childName);
    if (!clip) return nullptr;
    return std::make_unique<SimpleButton>(clip, caption);
}

// Takes a pointer to the callback member, not its value, because the callback is read at the click
// and can be set after construction.
std::unique_ptr<SimpleButton> DefaultPopup::makeFlagButton(std::string_view childName, bool shown,
                                                           std::string_view caption,
                                                           rt::Function<void()> DefaultPopup::*callback) {
    auto button = makeButton(childName, caption);
    if (!button) {
        // Something under that name that cannot be a button would only mislead.
        if (auto other = _clip ? _clip->findDescendant(childName) : nullptr) other->setVisible(false);
        return nullptr;
    }
    button->setVisible(shown);
    if (!shown) {
        // The hidden button is released at once and gets no click handler, but is still owned, so
        // the popup's release() calls its release a second time.
        button->release();
        return button;
    }
    button->onClick = [this, callback] {
        // Copied first: the callback may show a popup that releases this one.
        const auto run = this->*callback;
        // The popup may be gone once this returns, so what follows must not touch its members.
        run();
        PopupManager::hidePopup();
    };
    return button;
}

void DefaultPopup::setMessage(std::string_view text) {
    if (!_message) return;
    _message->setText(text);
    _message->setVisible(true);
}

void DefaultPopup::setTitle(std::string_view text) {
    if (!_title) return;
    _title->setText(text);
    _title->setVisible(true);
}

// Detaches the texts and buttons before the clip leaves the display. The callbacks are emptied so
// that whatever they captured is let go even while someone still holds the popup.
void DefaultPopup::release() {
    if (_message) _message->release();
    if (_title) _title->release();
    for (auto* b : {_closeBtn.get(), _okBtn.get(), _sendBtn.get()})
        if (b) b->release();
    closeCallBack = nullptr;
    okCallBack = nullptr;
    sendCallBack = nullptr;
    if (_clip) _clip->removeFromParent();
}

}  // namespace platform
