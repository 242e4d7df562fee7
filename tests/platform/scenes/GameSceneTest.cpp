/*
 * Opens and leaves the game screen and checks what that changes outside it: the store's user code,
 * the parent of the game layer, the log session, the background and the calls the handler gets.
 * Leaving must undo what opening set up, so the tests go back to the player list and look again.
 * The last test ends the game from within its own start, which changes the scene while the game
 * screen is still opening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/handler/PlatformHandler.h"
#include "platform/scenes/GameScene.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/UserListScene.h"
#include "platform/session/SessionManager.h"
#include "runtime/core/Clock.h"
#include "testing/HeadlessShell.h"

using platform::DataBaseManager;
using platform::Platform;
using platform::SceneManager;

namespace {

class GameSceneTest : public ::testing::Test {
protected:
    // The player is stored before the shell starts and then taken from the user list as the
    // current one, which the game screen reads its code from.
    GameSceneTest() {
        user = tp::testing::HeadlessShell::storePlayer("GAME0001", "Noa", true);
        shell.startShell();
        platform::UserManager::instance().currentUser = platform::UserManager::instance().list().front();
    }
    tp::testing::HeadlessShell shell;
    std::shared_ptr<platform::UserData> user;
};

}  // namespace

TEST_F(GameSceneTest, OpeningTiesTheStoreToThePlayerChecksTheDayAndStartsTheGame) {
    struct Case {
        const char* name;
        bool dayOver;
    };
    for (const Case c : {Case{"a fresh day", false}, Case{"the day's time used up", true}}) {
        SCOPED_TRACE(c.name);
        auto handler = std::make_shared<tp::testing::RecordingHandler>();
        Platform::addHandler(handler);
        if (c.dayOver) {
            // The day began 16 minutes ago.
            DataBaseManager::setUserCode(user->code());
            DataBaseManager::save(platform::SessionManager::CATEGORY, user->code(),
                                  rt::Value::record({{"date", rt::Clock::now()}, {"startLevel", 0}}));
            DataBaseManager::setUserCode("");
            // 16 * 60 * 1000 is 960000 ms. The record keeps the time from before the jump, so the
            // day appears to have begun that long ago.
            rt::Clock::advance(16 * 60 * 1000);
        }
        // Starts as true in both cases. On a fresh day it must be cleared by opening the screen,
        // and on a used-up day it must be set again by the check.
        Platform::sessionHasFinished = true;
        SceneManager::changeScene(SceneManager::SCENE_GAME);
        auto scene = std::dynamic_pointer_cast<platform::GameScene>(SceneManager::currentScene());
        ASSERT_TRUE(scene);
        EXPECT_EQ(Platform::sessionHasFinished, c.dayOver) << "cleared before the day is tested";
        EXPECT_EQ(DataBaseManager::userCode(), "GAME0001");
        EXPECT_EQ(Platform::gameLayer->parent(), scene.get());
        EXPECT_TRUE(SceneManager::isStartGame());
        EXPECT_FALSE(SceneManager::background()->visible());
        // The day's check opens the log session, and closes it again when the day is over.
        EXPECT_EQ(static_cast<bool>(Platform::dataManager->session()), !c.dayOver);
        EXPECT_EQ(handler->calls, std::vector<std::string>{"startGame"});

        SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
        EXPECT_EQ(handler->calls, (std::vector<std::string>{"startGame", "endGame"}));
        EXPECT_EQ(DataBaseManager::userCode(), "");
        EXPECT_EQ(Platform::gameLayer->parent(), nullptr);
        EXPECT_FALSE(SceneManager::isStartGame());
        // On a fresh day the session outlives the game screen, so it is closed here before the
        // next pass counts on having none.
        if (Platform::dataManager->session()) Platform::dataManager->stopSession();
        shell.runMs(6000);
    }
}

TEST_F(GameSceneTest, WithoutAHandlerTheFrameOpensEmpty) {
    Platform::handler.reset();
    SceneManager::changeScene(SceneManager::SCENE_GAME);
    auto scene = SceneManager::currentScene();
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::GameScene>(scene));
    // The one child is the game layer's place in the frame; the layer itself stays empty because
    // no handler fills it.
    EXPECT_EQ(scene->numChildren(), 1);
    EXPECT_EQ(Platform::gameLayer->numChildren(), 0);
    SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
    EXPECT_EQ(DataBaseManager::userCode(), "");
}

TEST_F(GameSceneTest, AGameThatEndsWhileTheFrameOpensLeavesOnlyThePlayerList) {
    // A player who has finished every level: the game ends the moment it starts.
    struct Ender : platform::PlatformHandler {
        // Runs inside the scene change to the game, so the change to the player list is nested in
        // the one still under way.
        void startGame() override { Platform::endOfGame(); }
        void endGame() override { ++ended; }
        int ended = 0;
    };
    auto ender = std::make_shared<Ender>();
    Platform::addHandler(ender);
    SceneManager::changeScene(SceneManager::SCENE_GAME);

    EXPECT_TRUE(std::dynamic_pointer_cast<platform::UserListScene>(SceneManager::currentScene()));
    // Counts just the scenes among the layer's children. A game screen added after the nested
    // change would make it two.
    int screens = 0;
    for (int i = 0; i < SceneManager::contentLayer()->numChildren(); ++i)
        if (std::dynamic_pointer_cast<platform::BaseScene>(SceneManager::contentLayer()->getChildAt(i))) ++screens;
    EXPECT_EQ(screens, 1);
    // The handler still gets exactly one endGame, so its start and end calls stay paired even when
    // the game ends at once.
    EXPECT_EQ(ender->ended, 1) << "the game frame that never showed is closed";
    EXPECT_EQ(Platform::gameLayer->parent(), nullptr);
    EXPECT_FALSE(SceneManager::isStartGame());
    EXPECT_TRUE(SceneManager::background()->visible());
    if (Platform::dataManager->session()) Platform::dataManager->stopSession();
}
