/*
 * Answers questions about what the shell is showing: which screen is up, where a control lies and
 * what the popup says. Each answer is looked up afresh from the scene and popup managers, and
 * nothing is kept between calls. When the screen, popup or control asked for is not there, the
 * answer is an empty optional, false or an empty text, so callers need not check the screen first.
 */
#include "platform/ShellView.h"

#include <memory>

#include "platform/Platform.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/GameScene.h"
#include "platform/scenes/HeadphoneSetupScene.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/UserListScene.h"
#include "platform/server/ServerHelper.h"
#include "platform/ui/SimpleButton.h"

namespace platform {

namespace {

// Null when there is no scene or it is of another type; a scene derived from T matches too.
template <class T>
std::shared_ptr<T> sceneAs() {
    return std::dynamic_pointer_cast<T>(SceneManager::currentScene());
}

std::optional<rt::Rectangle> boxOf(const rt::DisplayObject* obj) {
    if (!obj) return std::nullopt;
    return obj->getBounds(nullptr);
}

}  // namespace

ShellView::Screen ShellView::screen() {
    if (sceneAs<ActivateScene>()) return Screen::SignIn;
    if (sceneAs<HeadphoneSetupScene>()) return Screen::HeadphoneCheck;
    if (sceneAs<UserListScene>()) return Screen::PlayerList;
    if (sceneAs<GameScene>()) return Screen::Game;
    return Screen::None;
}

bool ShellView::codeEntered() {
    auto activate = sceneAs<ActivateScene>();
    // Looks only at the length, so a full code counts as entered whether or not it is right.
    return activate && activate->code().size() == static_cast<std::size_t>(ActivateScene::MAX_CHRS);
}

std::optional<rt::Rectangle> ShellView::playButton() {
    auto activate = sceneAs<ActivateScene>();
    return activate ? boxOf(activate->clip()->getChildByName("clip_play").get()) : std::nullopt;
}

std::optional<rt::Rectangle> ShellView::earHeard() {
    auto check = sceneAs<HeadphoneSetupScene>();
    // The scene alone is not enough: there is an ear to press only while it is listening.
    if (!check || !check->listening()) return std::nullopt;
    return boxOf(check->clip()->getChildByName(check->expectingLeft() ? "clip_earLeft" : "clip_earRight").get());
}

bool ShellView::popupShown() { return PopupManager::isShow(); }

std::string ShellView::popupMessage() {
    const auto& popup = PopupManager::currentPopup();
    return popup && popup->messageField() ? popup->messageField()->text() : "";
}

std::optional<rt::Rectangle> ShellView::popupButton() {
    const auto& popup = PopupManager::currentPopup();
    return popup && popup->okButton() ? boxOf(popup->okButton()->clip().get()) : std::nullopt;
}

// The flag alone does not tell which popup is up, so the day's end is recognised by comparing the
// shown text with the catalogue's. The popup must show that string unchanged, or this returns
// false.
bool ShellView::dayEndShown() {
    const auto& popup = PopupManager::currentPopup();
    return Platform::sessionHasFinished && PopupManager::isShow() && popup && popup->messageField() &&
           popup->messageField()->text() == Platform::getString("popup", "expiretodaysession");
}

std::int32_t ShellView::signInsRefused() { return ServerHelper::instance().signInsRefused(); }

}  // namespace platform
