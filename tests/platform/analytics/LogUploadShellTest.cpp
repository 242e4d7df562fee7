// The log upload's popups on the real shell: the older service's refusal, the retry from its
// OK button on the next frame, and the day's end taking the player back to the list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/LogServiceDouble.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/LoadingPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/server/ServerConnection.h"
#include "platform/session/SessionManager.h"
#include "platform/ui/SimpleButton.h"
#include "testing/HeadlessShell.h"

using platform::DataManager;
using platform::DefaultPopup;
using platform::Platform;
using platform::PopupManager;

namespace {

// Joins the test fixture with the headless shell, so tests call runMs, tap and the other shell
// helpers directly on themselves.
class LogUploadShellTest : public ::testing::Test, public tp::testing::HeadlessShell {
protected:
    void SetUp() override {
        // A static flag that outlives one test, so it is set anew before each shell start.
        platform::ServerConnection::usingNewApi = false;
        startShell();
    }
    // Frames until `done` holds, with real time for the loopback answers.
    bool framesUntil(const std::function<bool()>& done) {
        // The steady clock limits the wait to about 20 seconds, so an answer that fails to come
        // gives false and a failed assertion instead of a hang. The condition is tested first, so
        // one that already holds runs no frame.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            runMs(34);
        }
        return true;
    }
    // Gives "" when there is no popup or it has no message field, so a missing popup shows up as a
    // failed text comparison and not as a null dereference.
    static std::string message() {
        const auto& popup = PopupManager::currentPopup();
        return popup && popup->messageField() ? popup->messageField()->text() : "";
    }
    void snapshot(const std::string& name) {
        const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(app->saveSnapshot(dir + "/" + name + ".png"));
    }
    // The answered event matters: stopping a game without events does not file it, and the session
    // would then hold no game to send.
    void playOneRound(DataManager& log) {
        log.startGame("towerPals", "L");
        log.present("L", "L1_900ms_noise_cat*", 0.5);
        log.respond("L", "cat*", true);
        log.stopGame("L");
    }

    // Built with the fixture, before SetUp runs, so the settings already name the loopback address
    // when the shell starts.
    tp::testing::LogServiceDouble service;
};

}  // namespace

TEST_F(LogUploadShellTest, TheOlderServicesRefusalOffersARetryThatShowsTheLoadingPopup) {
    DataManager& log = *Platform::dataManager;
    log.startSession("MIAX2345");
    playOneRound(log);
    log.stopSession();
    // Only the first upload meets this refusal. The queue is empty again for the retry, which
    // therefore gets the default success.
    service.then({200, tp::testing::LogServiceDouble::OLD_REFUSED, 0});

    log.sendDataToServer({}, true);
    ASSERT_TRUE(framesUntil([] { return PopupManager::isShow(); }));
    // The wait above ends at whichever popup comes first, so this makes sure it is not the loading
    // popup.
    ASSERT_FALSE(std::dynamic_pointer_cast<platform::LoadingPopup>(PopupManager::currentPopup()));
    EXPECT_EQ(message(), "Unable to communicate with the server. Please check your internet connection and try again.");
    ASSERT_TRUE(PopupManager::currentPopup()->okButton());
    EXPECT_TRUE(PopupManager::currentPopup()->okButton()->visible());
    EXPECT_FALSE(PopupManager::currentPopup()->closeButton() && PopupManager::currentPopup()->closeButton()->visible());
    // The refused session has to stay in the list, or the retry would have nothing to send.
    EXPECT_EQ(log.sessions().size(), 1u);
    runMs(34);
    snapshot("log-upload-refused");

    tap(*PopupManager::currentPopup()->okButton()->clip());
    // The tap alone sends nothing more: the count still holds just the refused request until the
    // next frame runs.
    EXPECT_EQ(service.count(), 1u);
    runMs(34);
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::LoadingPopup>(PopupManager::currentPopup()));
    EXPECT_EQ(message(), "Loading. Please be patient.");
    ASSERT_TRUE(framesUntil([&] { return log.uploadsInFlight() == 0; }));
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_TRUE(log.sessions().empty());
    // One refused request plus one accepted retry.
    EXPECT_EQ(service.count(), 2u);
}

TEST_F(LogUploadShellTest, OpeningTheGameFrameAfterTheDaysTimeUploadsAndReturnsToTheList) {
    rt::Clock::setVirtualDate(rt::DateTime{1'767'268'800'000});  // midday, in any time zone the same day
    auto player = storePlayer("MIAX2345", "Mia", true);
    platform::UserManager::instance().currentUser = player;
    // A session of the morning waits for upload; the day began 16 minutes ago.
    Platform::dataManager->startSession(player->code());
    playOneRound(*Platform::dataManager);
    Platform::dataManager->stopSession();
    platform::DataBaseManager::setUserCode(player->code());
    // 16 * 60'000 is 960,000 ms, so with the virtual clock at 12:00 UTC the saved day began at
    // 11:44 UTC.
    platform::DataBaseManager::save(
        "SESSION", player->code(),
        rt::Value::record({{"date", rt::DateTime{rt::Clock::now().ms - 16 * 60'000}}, {"startLevel", 0}}));
    platform::DataBaseManager::setUserCode("");

    platform::SceneManager::changeScene(platform::SceneManager::SCENE_GAME);
    // The game scene still counts as open while the message shows; it is left only after the popup
    // has gone, as the last check confirms.
    EXPECT_TRUE(platform::SceneManager::isStartGame());
    EXPECT_TRUE(Platform::sessionHasFinished);
    EXPECT_FALSE(Platform::dataManager->session());
    EXPECT_TRUE(PopupManager::isShow());
    EXPECT_EQ(message(), "Thanks for playing!  That's it for today. Come back and play again another day!");
    runMs(34);
    snapshot("daily-limit-reached");
    ASSERT_TRUE(framesUntil([] { return Platform::dataManager->uploadsInFlight() == 0; }));
    EXPECT_TRUE(Platform::dataManager->sessions().empty());  // the silent upload took it
    EXPECT_EQ(service.count(), 1u);

    // Nothing is tapped here: the popup has to close by itself within these 5.2 seconds of shell
    // time, and the game scene with it.
    runMs(5200);
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_FALSE(platform::SceneManager::isStartGame());
}
