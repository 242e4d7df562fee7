/*
 * Takes a player's code from a text field and hands it to the server helper. init() builds the
 * controls from the clip and ends by starting the listeners; listen() adds and removes them as a
 * pair, and both release() and the destructor stop them. The Validate button leads to validate(),
 * which checks the length, then either compares the code with the current user's or makes a new
 * user, and sends it.
 */
#include "platform/scenes/ActivateScene.h"

#include "platform/Platform.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/SceneText.h"
#include "platform/server/ServerHelper.h"
#include "platform/ui/SimpleButton.h"
#include "platform/ui/TapListener.h"
#include "runtime/app/Application.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"
#include "runtime/core/Utf8.h"

namespace platform {

namespace {

using Listener = rt::EventDispatcher::Listener;
using scenetext::label;
using scenetext::text;
constexpr const char* WHO = "ActivateScene";

}  // namespace

ActivateScene::ActivateScene() = default;

// The focus listener is bound to this object and must not outlive it. After a release() this
// returns at once.
ActivateScene::~ActivateScene() { listen(false); }

void ActivateScene::init() {
    _clip = rt::Assets::clip("screenEnterCode");
    addChild(_clip);
    _title = label(*_clip, "clip_title", WHO, text("add_player", "dialogtitle"));

    _hint = text("add_player", "codefieldhint");
    _codeField = scenetext::field(*_clip, "txt_code", WHO);
    if (_codeField) {
        _codeField->setType(rt::TextField::TYPE_INPUT);
        _codeField->setMaxChars(MAX_CHRS);
        _codeField->setRestrict(CODE_CHARACTERS);
        _codeField->setNeedsSoftKeyboard(true);
        _codeText = std::make_unique<fw::UITextFieldManager>(_codeField);
        const auto* app = rt::Application::current();
        const std::string given = app ? app->parameter("code") : "";
        // The hint is real text in the field, not an overlay, so code() returns it until the field
        // gains focus.
        _codeText->setText(given.empty() ? _hint : given);
    }
    _rememberLabel = label(*_clip, "txt_remember_me", WHO, text("add_player", "checkboxlabel"));
    _playBtn =
        std::make_unique<SimpleButton>(_clip->getChild<rt::MovieClip>("clip_play"), text("add_player", "validatebtn"));
    _playBtn->onClick = [this] { validate(); };
    _descTitle = label(*_clip, "txt_desc_title", WHO, text("add_player", "descriptiontitle"));
    _descBody = label(*_clip, "txt_desc_body", WHO, text("add_player", "descriptionbody"));

    _closeBtn = std::make_unique<SimpleButton>(_clip->getChild<rt::MovieClip>("clip_close"), text("popup", "close"));
    // With an empty list there is no player to go back to. onBack() reads this visibility, so the
    // back action is held by the same rule.
    _closeBtn->setVisible(!UserManager::instance().list().empty());
    _closeBtn->onClick = [] { SceneManager::changeScene(SceneManager::SCENE_USER_LIST); };

    _rememberBox = _clip->getChild<rt::MovieClip>("clip_remember");
    _rememberTap = std::make_unique<TapListener>(_rememberBox);
    _rememberTap->onTap = [this] {
        _remember = !_remember;
        showRemember();
    };
    const auto& current = UserManager::instance().currentUser;
    _remember = current ? current->saveCode() : true;
    showRemember();
    listen(true);

    if (Platform::banner) addChild(Platform::banner);
}

void ActivateScene::listen(bool on) {
    // Keeps adding and removing paired: a repeated call with the same value changes nothing.
    if (on == _listening) return;
    _listening = on;
    // Made from the same object and method for both directions, so the removal names the listener
    // that was added.
    const auto focus = Listener::bind(this, &ActivateScene::onCodeFocus);
    if (_codeField) {
        if (on)
            _codeField->addEventListener(rt::FocusEvent::FOCUS_IN, focus);
        else
            _codeField->removeEventListener(rt::FocusEvent::FOCUS_IN, focus);
    }
    if (_rememberTap) _rememberTap->listen(on);
}

void ActivateScene::release() {
    listen(false);
    // The buttons are null when init() has not run.
    for (auto* button : {&_playBtn, &_closeBtn})
        if (*button) (*button)->release();
    if (_codeText) _codeText->release();
    // The banner is shared through Platform, so it is removed only while it is still this scene's
    // child; another parent keeps it.
    if (Platform::banner && Platform::banner->parent() == this) removeChild(Platform::banner);
}

void ActivateScene::onBack() {
    if (_closeBtn && _closeBtn->visible()) SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
}

std::string ActivateScene::code() const { return _codeField ? _codeField->text() : ""; }

void ActivateScene::onCodeFocus(rt::Event&) {
    _codeField->requestSoftKeyboard();
    // Clears only the hint; a code already typed or given at the start stays when the field is
    // focused again.
    if (_codeField->text() == _hint) _codeText->setText("");
}

void ActivateScene::showRemember() {
    // Frame 2 stands for the choice being on, frame 1 for off.
    if (_rememberBox) _rememberBox->gotoAndStop(_remember ? 2 : 1);
}

void ActivateScene::validate() {
    // The length must be exactly 8, spaces included: "abc 1234" passes, while "abc1234" has 7
    // characters and brings the invalidcode popup. A missing field gives an empty string and fails
    // the same way.
    const std::string typed = code();
    // Characters, not bytes: a start parameter may hold anything.
    if (rt::Utf8::count(typed) != static_cast<std::size_t>(MAX_CHRS)) {
        PopupManager::showError(text("popup", "invalidcode"));
        return;
    }
    auto& users = UserManager::instance();
    // With a current user only that user's own code is accepted; no second user is made here.
    if (users.currentUser) {
        if (users.currentUser->code() != typed) {
            PopupManager::showError(text("popup", "wrongcode"));
            return;
        }
        users.currentUser->setSaveCode(_remember);
        ServerHelper::instance().sendCode(users.currentUser);
        return;
    }
    // The new user is only handed to sendCode; this method does not make it the current one.
    auto user = std::make_shared<UserData>();
    user->setCode(typed);
    user->setSaveCode(_remember);
    ServerHelper::instance().sendCode(user);
}

}  // namespace platform
