/*
 * Types codes into the add-player screen, taps its validate clip, and reads the outcome from the
 * popup on show and from the number of pending requests. Two checks come before any request: the
 * length of the code and, for a player already listed, a match with that player's own code. Codes
 * that pass go to a closed port, so each sign-in ends in failure and the tests look at which
 * message follows. A test sets withPlayer first, if it needs a player, and then calls start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/data/LevelDataManager.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/SceneManager.h"
#include "platform/server/ServerHelper.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/net/HttpClient.h"
#include "testing/HeadlessShell.h"

using platform::ActivateScene;
using platform::PopupManager;
using platform::SceneManager;

namespace {

using tp::testing::catalogueText;

// Gives an empty string when nothing is on show or the popup has no message field, so a comparison
// with a catalogue text fails instead of reading through null.
std::string popupMessage() {
    const auto& p = PopupManager::currentPopup();
    return PopupManager::isShow() && p && p->messageField() ? p->messageField()->text() : "";
}

// The shell started on the add-player screen, with the service link aimed at a closed port.
class ActivateSceneTest : public ::testing::Test {
protected:
    // The player is stored before startShell, because the opening screen depends on the stored
    // players. With none, the shell opens on the add-player screen by itself. With one, the
    // current user is set and the scene is changed by hand.
    void start(std::map<std::string, std::string> parameters = {}) {
        shell = std::make_unique<tp::testing::HeadlessShell>(1024, 768, std::move(parameters));
        closedService.emplace();
        if (withPlayer) player = tp::testing::HeadlessShell::storePlayer("KEEP5678", "Lou", false);
        shell->startShell();
        if (withPlayer) {
            platform::UserManager::instance().currentUser = player;
            SceneManager::changeScene(SceneManager::SCENE_ACTIVATE);
        }
        scene = std::dynamic_pointer_cast<ActivateScene>(SceneManager::currentScene());
        ASSERT_TRUE(scene);
    }
    void TearDown() override {
        // Released in the reverse order of start, so the service address stays closed until the
        // shell is gone.
        scene.reset();
        shell.reset();
        closedService.reset();
    }
    // The tap gives the field the focus, which clears an untouched hint and directs the text
    // there. An empty string just moves the focus.
    void type(const std::string& s) {
        shell->tap(*scene->codeField());
        shell->app->textInput(s);
    }
    void validate() { shell->tap(*scene->clip()->getChildByName("clip_play")); }
    // Lets any exchange with the service end.
    void settle() {
        // Waits for at most 300 rounds of 20 ms, 6000 ms in all, so a request that never ends
        // can't hang the test. The extra 100 ms afterwards lets the screen act on the result.
        for (int i = 0; i < 300 && rt::HttpClient::shared().pending() > 0; ++i) shell->runMs(20);
        shell->runMs(100);
    }

    // Read inside start, so setting it later has no effect on the screen.
    bool withPlayer = false;
    std::shared_ptr<platform::UserData> player;
    std::unique_ptr<tp::testing::HeadlessShell> shell;
    std::optional<tp::testing::ClosedServiceScope> closedService;
    std::shared_ptr<ActivateScene> scene;
};

}  // namespace

TEST_F(ActivateSceneTest, WithNoStoredPlayerTheHintShowsAndThereIsNoClose) {
    start();
    EXPECT_FALSE(scene->closeButton()->visible());
    EXPECT_EQ(scene->code(), catalogueText("add_player", "codefieldhint"));
    EXPECT_EQ(scene->codeField()->maxChars(), ActivateScene::MAX_CHRS);
    EXPECT_TRUE(scene->codeField()->needsSoftKeyboard());
    EXPECT_TRUE(scene->remember());
    EXPECT_EQ(scene->clip()->getChild<rt::MovieClip>("clip_remember")->currentFrame(), 2);
    // The hint left in the field is no code.
    validate();
    EXPECT_EQ(popupMessage(), catalogueText("popup", "invalidcode"));
}

TEST_F(ActivateSceneTest, TheCodeFieldTakesEightLettersDigitsOrSpaces) {
    start();
    // Characters that are not allowed are dropped before the length counts: "ab-cd!12?34" has
    // eleven, loses three and fits whole. "ABCD12345678" is cut after eight. Case is kept.
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"AB12cd34", "AB12cd34"},
        {"ab-cd!12?34", "abcd1234"},
        {"AB CD 12", "AB CD 12"},
        {"ABCD12345678", "ABCD1234"},
        {"é$%&ß", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Puts the hint back and drops the focus, so each case starts with a fresh focus change
        // that has a hint to clear.
        scene->codeField()->setText(catalogueText("add_player", "codefieldhint"));
        shell->app->stage().setFocus(nullptr);
        type(c.typed);
        EXPECT_EQ(scene->code(), c.shown) << "the hint goes when the field takes the focus";
    }
    // Only the untouched hint is cleared by the focus.
    shell->app->stage().setFocus(nullptr);
    type("");
    shell->app->stage().setFocus(nullptr);
    // "AB" is not the hint, so taking the focus keeps it and the typed letter is added at its end.
    scene->codeField()->setText("AB");
    type("C");
    EXPECT_EQ(scene->code(), "ABC");
}

TEST_F(ActivateSceneTest, ValidateChecksLengthBeforeTheService) {
    start();
    // Seven characters are too few, while "AB CD123" reaches eight because the space counts.
    struct Case {
        const char* typed;
        const char* popup;  // shown at once, or null when the sign-in starts
    };
    const Case cases[] = {
        {"ABC", "invalidcode"},
        {"ABCDEFG", "invalidcode"},
        {"AB CD123", nullptr},
        {"abcd1234", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PopupManager::hidePopup();
        shell->runMs(platform::ServerHelper::SIGN_IN_GAP_MS);  // a sign-in goes out at most once a second
        // Without this the cases would run together: "ABC" followed by "ABCDEFG" would fill the
        // field with "ABCABCDE", eight characters that pass the length check.
        scene->codeField()->setText("");
        type(c.typed);
        validate();
        if (c.popup) {
            EXPECT_EQ(popupMessage(), catalogueText("popup", c.popup));
            EXPECT_EQ(rt::HttpClient::shared().pending(), 0u);
        } else {
            EXPECT_EQ(popupMessage(), catalogueText("popup", "loading")) << "the sign-in has started";
            EXPECT_GT(rt::HttpClient::shared().pending(), 0u);
            settle();
            // A new code that cannot be checked counts as wrong; the screen stays.
            EXPECT_EQ(popupMessage(), catalogueText("popup", "wrongcode"));
            EXPECT_EQ(SceneManager::currentScene(), scene);
        }
    }
    EXPECT_TRUE(platform::UserManager::instance().list().empty()) << "no player is added before the service says so";
}

TEST_F(ActivateSceneTest, AListedPlayerWithoutRememberedCodeMustTypeItsOwnCode) {
    withPlayer = true;
    start();
    EXPECT_TRUE(scene->closeButton()->visible());
    EXPECT_FALSE(scene->remember()) << "as the player chose last time";
    EXPECT_EQ(scene->clip()->getChild<rt::MovieClip>("clip_remember")->currentFrame(), 1);
    // Eight characters long, so the refusal comes from the comparison with the listed player's
    // code and not from the length.
    type("OTHER123");
    validate();
    EXPECT_EQ(popupMessage(), catalogueText("popup", "wrongcode"));
    EXPECT_EQ(rt::HttpClient::shared().pending(), 0u) << "the service is not asked";
    // Gives a late answer the chance to arrive, so the second check shows that the message stays.
    settle();
    EXPECT_EQ(popupMessage(), catalogueText("popup", "wrongcode"));

    // Its own code, with Remember me ticked, goes to the service; unreachable, it says so.
    PopupManager::hidePopup();
    scene->codeField()->setText("KEEP5678");
    shell->tap(*scene->clip()->getChildByName("clip_remember"));
    EXPECT_TRUE(scene->remember());
    EXPECT_EQ(scene->clip()->getChild<rt::MovieClip>("clip_remember")->currentFrame(), 2);
    validate();
    // The choice to remember the code is stored on validating, before the service has answered.
    EXPECT_TRUE(player->saveCode());
    settle();
    // An unreachable service gives a listed player the connection message, where a new code gets
    // the wrong-code one.
    EXPECT_EQ(popupMessage(), catalogueText("popup", "checkinternet"));
    EXPECT_EQ(SceneManager::currentScene(), scene);
}

TEST_F(ActivateSceneTest, ACodeStartParameterFillsTheField) {
    withPlayer = true;
    start({{"code", "XXXXXXXX"}});
    EXPECT_EQ(scene->code(), "XXXXXXXX");
    shell->tap(*scene->codeField());
    EXPECT_EQ(scene->code(), "XXXXXXXX") << "no hint to clear";
    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shell->app->saveSnapshot(dir + "/activate_code_parameter.png"));
    // The close clip can be used here because a player is stored.
    shell->tap(*scene->clip()->getChildByName("clip_close"));
    EXPECT_NE(SceneManager::currentScene(), scene);
}
