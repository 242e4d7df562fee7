// Enter and Escape on the shell's screens, pressed on the keyboard of a headless application.
#include "platform/scenes/KeyActions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/MenuPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/GameScene.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/UserListScene.h"
#include "platform/server/ServerHelper.h"
#include "runtime/net/HttpClient.h"
#include "testing/HeadlessShell.h"
#include "testing/TextContrast.h"

using platform::KeyActions;
using platform::Platform;
using platform::PopupManager;
using platform::SceneManager;

namespace {

// Gives an empty string when no popup is on show or when it has no message field, so a comparison
// with an expected text fails without a null being dereferenced.
std::string popupMessage() {
    const auto& p = PopupManager::currentPopup();
    return PopupManager::isShow() && p && p->messageField() ? p->messageField()->text() : "";
}

class KeyActionsTest : public ::testing::Test {
protected:
    // Called by each test instead of a constructor, because the stored player has to be decided
    // before the shell starts: without one the first screen is the add-player screen, with one it
    // is the player list.
    void start(bool withPlayer) {
        shell = std::make_unique<tp::testing::HeadlessShell>();
        closedService.emplace();
        if (withPlayer) tp::testing::HeadlessShell::storePlayer("KEEP5678", "Lou", true);
        shell->startShell();
    }
    // Requests still under way get up to 300 rounds of 20 ms to finish while the shell can still
    // run. The shell is then destroyed before the closed service scope; left to the members' own
    // order of destruction, the scope would go first.
    void TearDown() override {
        for (int i = 0; i < 300 && rt::HttpClient::shared().pending() > 0; ++i) shell->runMs(20);
        shell.reset();
        closedService.reset();
    }
    // Sends the press and the release, then runs 40 ms so that a change of scene or popup has
    // happened before the test looks.
    void press(std::uint32_t key) {
        shell->app->keyDown(0, key);
        shell->app->keyUp(0, key);
        shell->runMs(40);
    }
    // Null when the current scene is of another class, so it serves both as a check and as access
    // to the scene.
    template <class Scene>
    std::shared_ptr<Scene> current() const {
        return std::dynamic_pointer_cast<Scene>(SceneManager::currentScene());
    }
    std::unique_ptr<tp::testing::HeadlessShell> shell;
    std::optional<tp::testing::ClosedServiceScope> closedService;
};

}  // namespace

TEST_F(KeyActionsTest, EnterValidatesTheCodeWhereverTheFocusIs) {
    start(false);
    auto activate = current<platform::ActivateScene>();
    ASSERT_TRUE(activate);
    struct Case {
        const char* typed;
        bool focused;
        bool signsIn;
    };
    // The short code must bring up the popup and send nothing. The full code must send one
    // request, with the field focused or not.
    for (const Case& c : {Case{"AB12", true, false}, Case{"ABCD1234", true, true}, Case{"ABCD1234", false, true}}) {
        SCOPED_TRACE(std::string(c.typed) + (c.focused ? " in the field" : " with the focus elsewhere"));
        // A popup left by the round before would keep Enter from validating.
        PopupManager::hidePopup();
        // Lets the gap between sign-ins run out, so that it cannot be the reason why a request is
        // not sent.
        shell->runMs(platform::ServerHelper::SIGN_IN_GAP_MS);
        activate->codeField()->setText("");
        // Typed text goes to the focused field, so the tap has to come before the typing and the
        // focus may be taken away only after it.
        shell->tap(*activate->codeField());
        shell->app->textInput(c.typed);
        if (!c.focused) shell->app->stage().setFocus(nullptr);
        // The count runs on over the rounds, so only its increase is compared.
        const auto sent = platform::ServerHelper::instance().signInsSent();
        press(KeyActions::KEY_ENTER);
        EXPECT_EQ(platform::ServerHelper::instance().signInsSent(), sent + (c.signsIn ? 1 : 0));
        if (!c.signsIn) {
            EXPECT_EQ(popupMessage(), tp::testing::catalogueText("popup", "invalidcode"));
        }
        // Waits for the answer, at most 6 seconds. With the service closed, the last round leaves
        // the popup that the next check needs.
        for (int i = 0; i < 300 && rt::HttpClient::shared().pending() > 0; ++i) shell->runMs(20);
    }
    // With a popup on show, Enter does not validate again under it.
    ASSERT_TRUE(PopupManager::isShow());
    const auto sent = platform::ServerHelper::instance().signInsSent();
    // Waiting out the gap first leaves the popup as the only reason for the count to stay the
    // same.
    shell->runMs(platform::ServerHelper::SIGN_IN_GAP_MS);
    press(KeyActions::KEY_ENTER);
    EXPECT_EQ(platform::ServerHelper::instance().signInsSent(), sent);
}

TEST_F(KeyActionsTest, EscapeGoesBackOnTheShellsScreens) {
    start(true);
    ASSERT_TRUE(current<platform::UserListScene>());
    // Called directly for its return value: false says that the key was not used.
    EXPECT_FALSE(KeyActions::keyReleased(KeyActions::KEY_ENTER)) << "Enter means nothing on the player list";
    press(KeyActions::KEY_ESCAPE);
    EXPECT_TRUE(current<platform::UserListScene>()) << "the player list is the first screen: it stays";

    SceneManager::changeScene(SceneManager::SCENE_ACTIVATE);
    ASSERT_TRUE(current<platform::ActivateScene>());
    press(KeyActions::KEY_ESCAPE);
    EXPECT_TRUE(current<platform::UserListScene>()) << "from the add-player screen back to the list";
}

TEST_F(KeyActionsTest, EscapeInTheGamePausesItUnderTheMenuAndEscapeAgainResumes) {
    start(true);
    auto handler = std::make_shared<tp::testing::RecordingHandler>();
    Platform::addHandler(handler);
    platform::UserManager::instance().currentUser = platform::UserManager::instance().list().front();
    SceneManager::changeScene(SceneManager::SCENE_GAME);
    ASSERT_TRUE(current<platform::GameScene>());

    press(KeyActions::KEY_ESCAPE);
    ASSERT_TRUE(PopupManager::isShow());
    auto menu = std::dynamic_pointer_cast<platform::MenuPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(menu) << "the pause menu";
    EXPECT_EQ(tp::testing::unreadableTexts(*shell->app, SceneManager::popupLayer().get()), "");
    // The whole list is compared, so a second pause or an early unpause would fail as well.
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"startGame", "pause"}));
    press(KeyActions::KEY_ESCAPE);
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"startGame", "pause", "unpause"}));
    EXPECT_TRUE(current<platform::GameScene>());

    // Quit from the menu takes the player back to the list once the log has gone up.
    press(KeyActions::KEY_ESCAPE);
    // Fetched again, because the pointer from before belongs to the menu that was closed.
    menu = std::dynamic_pointer_cast<platform::MenuPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->quitButton());
    shell->tap(*menu->quitButton()->clip());
    // Returns as soon as the list is showing and gives up after 500 rounds of 20 ms, 10 seconds in
    // all.
    for (int i = 0; i < 500 && !current<platform::UserListScene>(); ++i) shell->runMs(20);
    EXPECT_TRUE(current<platform::UserListScene>());

    // After the day's end, Escape in the game frame opens no menu.
    SceneManager::changeScene(SceneManager::SCENE_GAME);
    // Set once the game scene is current, so the key press meets a running game frame whose day
    // has ended.
    Platform::sessionHasFinished = true;
    press(KeyActions::KEY_ESCAPE);
    EXPECT_FALSE(PopupManager::isShow());
    // The data manager is static and outlives this test's scenes, so a session still open is
    // stopped here.
    if (Platform::dataManager->session()) Platform::dataManager->stopSession();
}
