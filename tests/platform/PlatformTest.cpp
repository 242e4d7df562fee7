/*
 * Drives the running shell through its static facade, Platform. Each test starts the shell through
 * the fixture, then moves it on with frames, taps, activation changes or uploads to a loopback
 * service. Results are read from the scene and popup managers, the guide, the training log and the
 * collected trace lines. The facades are static, so the engine's pause, the current user and the
 * settings carry over from one step to the next, and the tests release the pause before a step
 * that needs the dispatchers running. Stored files that must be met at the start are written
 * before the shell starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/brigo/Brigo.h"
#include "platform/data/LevelDataManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/popup/LoadingPopup.h"
#include "platform/popup/MedalPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/core/Trace.h"
#include "testing/LoopbackServer.h"
#include "testing/ShellFixture.h"

using platform::Platform;
using platform::PopupManager;
using platform::SceneManager;

namespace {

// Adds only the trace collector to the shared shell fixture; the application, the data directory
// and the tap helper are inherited from it.
class PlatformTest : public tp::testing::ShellTest {
protected:
    // Trace lines written while alive.
    struct TraceLog {
        // The sink captures this object's address, so a TraceLog has to stay where it was built.
        // It sees only what is traced after its construction, which is why the tests create it
        // after startShell: the lines of the start are then left out.
        TraceLog() : sink([this](const std::string& l) { lines.push_back(l); }) { rt::Trace::addSink(sink); }
        // The destructor body runs before the members go, so no line can arrive once the vector is
        // gone.
        ~TraceLog() { rt::Trace::removeSink(sink); }
        // Compares whole lines. A test that knows only the beginning or a part of a line searches
        // the vector itself.
        bool has(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
        std::vector<std::string> lines;
        rt::Trace::Sink sink;
    };
};

}  // namespace

TEST_F(PlatformTest, InitStoresWhatItIsGiven) {
    // The fourth argument asks for a test build, which is what puts the trace line on the stage.
    startShell(1024, 768, {}, true, Platform::ORIENTATION_PORTRAIT);
    EXPECT_EQ(Platform::gameCode(), "towerPals");
    EXPECT_TRUE(Platform::test);
    EXPECT_EQ(Platform::orientation, Platform::ORIENTATION_PORTRAIT);
    EXPECT_EQ(fw::Engine::stage(), &app->stage());
    // The store is open under the game's name: what is saved comes back.
    platform::DataBaseManager::save("TEST", "KEY", rt::Value("kept"));
    // The fallback passed to load is an empty value, so "kept" can only have come from the store.
    EXPECT_EQ(platform::DataBaseManager::load("TEST", "KEY", rt::Value()).toText(), "kept");
    // The portrait background.
    ASSERT_EQ(SceneManager::background()->numChildren(), 1);
    EXPECT_EQ(SceneManager::background()->getChildAt(0)->name(), "screenBackgroundPortrait");
    // The trace line of a test build.
    const auto& line = Platform::traceLine();
    EXPECT_EQ(line->parent(), &app->stage());
    EXPECT_EQ(line->boxWidth(), 200);
    EXPECT_EQ(line->boxHeight(), 100);
    EXPECT_EQ(line->y(), 200);
    // The field is a child of the stage itself, so it must not take the mouse, or it could catch
    // taps meant for what lies under it.
    EXPECT_FALSE(line->selectable());
    EXPECT_FALSE(line->mouseEnabled());
    EXPECT_EQ(line->defaultTextFormat().color, 0xFFFFFFu);
}

TEST_F(PlatformTest, TheTraceLineKeepsItsLastFiveLinesInView) {
    startShell(1024, 768, {}, true);
    // Counts from 1 so that the number in the text equals the line's index in the field.
    for (int i = 1; i <= 12; ++i) Platform::screenTrace("line " + std::to_string(i));
    const auto& line = Platform::traceLine();
    // A leading break and twelve lines: thirteen lines, the first shown is 13 - 5 as far as
    // the field can scroll, and the last line is in view.
    EXPECT_EQ(line->numLines(), 13);
    // Scroll positions count from 1. The wanted one is 13 - 5 = 8, but a field tall enough to show
    // its end from an earlier position cannot scroll that far, hence the smaller of the two.
    EXPECT_EQ(line->scrollV(), std::min(8, line->maxScrollV()));
    EXPECT_EQ(line->bottomScrollV(), 13);
    // Line indexes count from 0, and the leading break leaves index 0 blank, so index 12 holds the
    // twelfth text.
    EXPECT_EQ(line->getLineText(12), "line 12");
    app->runFrames(2);  // the frame counter has something to show
    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    // Only the writing of the picture is checked; its content is left for a person to look at.
    EXPECT_TRUE(app->saveSnapshot(dir + "/shell-test-build.png"));
}

TEST_F(PlatformTest, TheTraceLineIsOnlyInTestBuilds) {
    startShell();
    Platform::screenTrace("not shown");
    // The field exists in an ordinary build too, only without a parent, so callers may use
    // traceLine() without asking which build it is.
    EXPECT_EQ(Platform::traceLine()->parent(), nullptr);
    EXPECT_EQ(Platform::traceLine()->text(), "");
    EXPECT_EQ(SceneManager::fpsCounter(), nullptr);
}

TEST_F(PlatformTest, GetLevelIsTheLevelToPlay) {
    startShell();
    auto& users = platform::UserManager::instance();
    // With no current user there is no level to play, and -1 says so.
    EXPECT_EQ(Platform::getLevel(), -1);
    // The stored level is one behind the level to play: 0 gives 1, 7 gives 8, and 45 still gives
    // 46, with no upper limit applied there.
    for (auto [stored, toPlay] : {std::pair{0, 1}, std::pair{7, 8}, std::pair{45, 46}}) {
        auto u = std::make_shared<platform::UserData>();
        u->setLevel(stored);
        users.currentUser = u;
        EXPECT_EQ(Platform::getLevel(), toPlay);
    }
    // Taking the user away must bring back -1, which shows that the level is worked out from the
    // current user on each call and not remembered.
    users.currentUser = nullptr;
    EXPECT_EQ(Platform::getLevel(), -1);
}

TEST_F(PlatformTest, SendDataWithoutAPlayerSendsNothing) {
    startShell();
    TraceLog trace;
    Platform::sendData(3, 120);
    // Looks for the name anywhere in the line, so an upload line is caught whatever its level,
    // score or other values are.
    for (const auto& l : trace.lines) EXPECT_EQ(l.find("Platform::sendData"), std::string::npos) << l;
}

TEST_F(PlatformTest, SendDataUploadsTheProgressWithTheStatusOfTheLastLevel) {
    // Both passes do the same upload and differ only in the finish flag, so the flag alone
    // explains a difference in the body.
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "not finished");
        tp::testing::LoopbackServer service;
        std::mutex m;
        std::vector<std::string> bodies;
        service.server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's thread while the test's thread reads the same
            // vector.
            std::lock_guard<std::mutex> lock(m);
            bodies.push_back(req.body);
            // The upload is answered as failed; the test is about what was sent and needs no
            // success.
            res.status = 500;
        });
        rt::Settings s = rt::Settings::current();
        s.serviceUrl = service.url();
        // The loopback address has to be in the current settings by the time sendData makes its
        // request.
        rt::Settings::setCurrent(s);
        startShell();
        TraceLog trace;
        auto u = std::make_shared<platform::UserData>();
        u->setCode("ABCD1234");
        platform::UserManager::instance().currentUser = u;
        Platform::sendData(5, 1200, nullptr, "", finish);
        auto received = [&] {
            // Takes the lock itself, so it must not be called by a thread that already holds it:
            // std::mutex cannot be locked twice.
            std::lock_guard<std::mutex> lock(m);
            return !bodies.empty();
        };
        // The request travels in real time, so each step is followed by a short sleep. The bound
        // of 1000 steps makes a lost request fail the test and not hang it.
        for (int i = 0; i < 1000 && !received(); ++i) {
            app->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Fatal, because bodies[0] below may not be read from an empty vector.
        ASSERT_TRUE(received());
        {
            std::lock_guard<std::mutex> lock(m);
            // One comparison serves both passes: COMPLETE must be present when finish is true and
            // absent when it is false.
            EXPECT_EQ(bodies[0].find("COMPLETE") != std::string::npos, finish);
            EXPECT_NE(bodies[0].find("ABCD1234"), std::string::npos);
        }
        // rfind with position 0 tests for a prefix. The text after "finish " is left open, as it
        // depends on the pass.
        EXPECT_TRUE(std::any_of(trace.lines.begin(), trace.lines.end(), [](const std::string& l) {
            return l.rfind("Platform::sendData level 5 score 1200 data \"\" finish ", 0) == 0;
        }));
        // Takes this pass's shell down before the next one starts. The framework calls TearDown
        // once more after the test, so it has to cope with a shell that is already gone.
        TearDown();
    }
}

TEST_F(PlatformTest, TheMemoryCycleRunsTwoFramesAndOneSecondThenCallsBack) {
    startShell();
    TraceLog trace;
    int calls = 0;
    // Starts as true, so false afterwards proves that the callback ran and found the popup already
    // closed.
    bool popupOnShowAtCallback = true;
    // The guide character's face timer runs on the global dispatcher too.
    const std::size_t timersBefore = fw::Engine::dispatcher().timerCount();
    Platform::startGCCycle([&] {
        ++calls;
        popupOnShowAtCallback = PopupManager::isShow();
    });
    auto loading = std::dynamic_pointer_cast<platform::LoadingPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->messageField()->text(), "Loading. Please be patient.");
    EXPECT_TRUE(Platform::gcCycleRunning());

    // Runs while the dispatchers are paused: its frames are the stage's own.
    fw::Engine::setPause(true);
    app->runFrames(2);
    // The one extra timer is the one-second wait, which exists only after the two frames have
    // passed.
    EXPECT_EQ(fw::Engine::dispatcher().timerCount(), timersBefore + 1);
    fw::Engine::setPause(false);
    // The second is counted on the global dispatcher from then on.
    const auto start = fw::Engine::dispatcher().time();
    while (calls == 0 && app->frameCount() < 200) app->step();
    EXPECT_EQ(calls, 1);
    // The wait may not end early; the 100 ms above it allow for the timer being noticed only when
    // a frame is run.
    EXPECT_GE(fw::Engine::dispatcher().time() - start, 1000);
    EXPECT_LE(fw::Engine::dispatcher().time() - start, 1100);
    EXPECT_FALSE(popupOnShowAtCallback);
    EXPECT_TRUE(trace.has("GC"));
    EXPECT_FALSE(Platform::gcCycleRunning());
    // Sixty further frames show that the callback does not come again and that the wait's timer
    // has been removed.
    app->runFrames(60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fw::Engine::dispatcher().timerCount(), timersBefore);
}

TEST_F(PlatformTest, EndOfGameShowsTheMedalOverThePlayerList) {
    startShell();
    TraceLog trace;
    // Starts from the game so that arriving at the player list is the work of endOfGame and not
    // simply where the shell began.
    SceneManager::changeScene(SceneManager::SCENE_GAME);
    Platform::endOfGame();
    EXPECT_TRUE(trace.has("Platform::endOfGame"));
    EXPECT_EQ(currentSceneName(), "userList");
    auto medal = std::dynamic_pointer_cast<platform::MedalPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(medal);
    EXPECT_EQ(medal->messageField()->text(), "Congratulations! You have completed the game!");
    EXPECT_TRUE(medal->closeButton()->visible());
    tap(*medal->closeButton()->clip());
    EXPECT_FALSE(PopupManager::isShow());
}

TEST_F(PlatformTest, HandlerCallsWithoutAHandlerDoNothing) {
    startShell();
    Platform::showMenu();  // no handler: nothing to pause, the menu still shows
    EXPECT_TRUE(PopupManager::isShow());
    EXPECT_TRUE(fw::Engine::dispatcher().pause());
    // The first menu left the dispatchers paused; released here so that the second call starts
    // from a running state.
    fw::Engine::setPause(false);
    auto first = std::make_shared<tp::testing::RecordingHandler>();
    auto second = std::make_shared<tp::testing::RecordingHandler>();
    Platform::addHandler(first);
    // Only one handler is held: adding the second replaces the first, which then hears nothing of
    // the pause.
    Platform::addHandler(second);
    Platform::showMenu();
    EXPECT_TRUE(first->calls.empty());
    EXPECT_EQ(second->calls, std::vector<std::string>{"pause"});
    fw::Engine::setPause(false);
}

TEST_F(PlatformTest, ADeactivationOutsideTheGameFrameTouchesNoLogGame) {
    startShell();
    TraceLog trace;
    // No session at all: nothing to pause, nothing fails.
    app->setActive(false);
    app->setActive(true);
    EXPECT_TRUE(trace.has("Deactivate"));
    EXPECT_TRUE(trace.has("Activate"));
    EXPECT_FALSE(trace.has(Platform::LOG_CANCEL_FAILED));
    EXPECT_FALSE(trace.has(Platform::LOG_RESUME_FAILED));

    // A session with a game, but the player list is open: the game is not paused, so the
    // session, with no game filed, is not queued either.
    auto& trainingLog = *Platform::dataManager;
    trainingLog.startSession("ABCD1234");
    trainingLog.startGame("towerPals", "L");
    // An answered presentation gives the game an event, so there would be something to file if the
    // pause did reach it.
    trainingLog.present("L", "cat", 1);
    trainingLog.respond("L", "cat", true);
    app->setActive(false);
    EXPECT_TRUE(trainingLog.session()->games.empty());
    EXPECT_TRUE(trainingLog.sessions().empty());
    // The game is still the active one for its ear, neither filed nor dropped.
    EXPECT_NE(trainingLog.session()->activeGame("L"), nullptr);
    app->setActive(true);
    EXPECT_TRUE(trainingLog.sessions().empty());
    EXPECT_FALSE(trace.has(Platform::LOG_CANCEL_FAILED));
}

TEST_F(PlatformTest, ADeactivationDuringPlayPausesTheEarsThatPlay) {
    startShell();
    // The game scene has to be open; over the player list the same deactivation leaves the log
    // alone.
    SceneManager::changeScene(SceneManager::SCENE_GAME);
    TraceLog trace;
    auto& trainingLog = *Platform::dataManager;
    trainingLog.startSession("ABCD1234");
    for (const char* ear : {"L", "R"}) {
        trainingLog.startGame("towerPals", ear);
        trainingLog.present(ear, "cat", 1);
        trainingLog.respond(ear, "cat", true);
    }
    app->setActive(false);
    // Left and right were paused (filed with their events); both-ears and mixed failed.
    ASSERT_EQ(trainingLog.session()->games.size(), 2u);
    EXPECT_EQ(trainingLog.session()->games[0]->ear, "L");
    EXPECT_EQ(trainingLog.session()->games[1]->ear, "R");
    // Left and right form one attempt, both-ears and mixed one each. No game runs for the last
    // two, so exactly two attempts fail.
    EXPECT_EQ(std::count(trace.lines.begin(), trace.lines.end(), Platform::LOG_CANCEL_FAILED), 2);
    EXPECT_EQ(trainingLog.sessions().size(), 1u);  // the session was paused too
    app->setActive(true);
    EXPECT_EQ(std::count(trace.lines.begin(), trace.lines.end(), Platform::LOG_RESUME_FAILED), 2);
    // Resuming takes the session out of the queue again, so it is not waiting there while it is
    // still being played.
    EXPECT_TRUE(trainingLog.sessions().empty());
    // The games play on after the return.
    trainingLog.present("L", "dog", 1);
    // There is no expectation here because the log throws when an ear has no game: getting through
    // both calls is the check.
    trainingLog.respond("L", "dog", false);
}

TEST_F(PlatformTest, GuideOperationsReachTheGuide) {
    app = nullptr;
    startShell();
    app->openAudio();
    const auto& brigo = SceneManager::brigo();
    ASSERT_TRUE(brigo);
    struct Case {
        // The operations are static members, so ordinary function pointers can hold them.
        void (*op)();
        bool half;
        double fraction;
    } cases[] = {
        {&Platform::leftFrameBrigo, true, 0.25},
        {&Platform::centerFrameBrigo, true, 0.5},
        {&Platform::nonFrameBrigo, false, 0.5},
    };
    for (const auto& c : cases) {
        c.op();
        EXPECT_EQ(brigo->half(), c.half);
        // Exact comparison is fine, as 0.25 and 0.5 have exact binary forms. On a stage 1024 wide
        // they put the guide at 256 and 512.
        EXPECT_EQ(brigo->horizontalFraction(), c.fraction);
        EXPECT_DOUBLE_EQ(brigo->x(), 1024 * c.fraction);
    }

    // With the defaults the talk is shown, skippable and hidden afterwards.
    const auto voice = rt::Sound::fromMono(std::vector<float>(rt::Sound::RATE * 3, 0.1f));
    Platform::brigoTalk(voice);
    EXPECT_TRUE(brigo->visible());
    EXPECT_TRUE(SceneManager::brigoModal()->visible());
    app->runFrames(20);
    ASSERT_TRUE(brigo->talking());
    tap(*brigo->character());
    EXPECT_FALSE(brigo->talking());
    app->runFrames(20);
    EXPECT_FALSE(brigo->visible());
    EXPECT_FALSE(SceneManager::brigoModal()->visible());

    // Not skippable, with a callback.
    int done = 0;
    Platform::brigoTalk(voice, false, [&done] { ++done; });
    app->runFrames(20);
    tap(*brigo->character());
    EXPECT_TRUE(brigo->talking());
    Platform::cancelBrigoSound();
    EXPECT_FALSE(brigo->talking());
    // Cancelling the sound is not the same as its ending: the callback stays uncalled, and the
    // frames after cancelBrigo show that it does not come late either.
    EXPECT_EQ(done, 0);
    Platform::cancelBrigo();
    app->runFrames(20);
    EXPECT_EQ(done, 0);

    // Hidden: never shown, the callback runs at the end of the sound.
    brigo->setVisible(false);
    // Half a second of sound, short enough to finish within the 30 frames below.
    Platform::brigoTalkHidden(rt::Sound::fromMono(std::vector<float>(rt::Sound::RATE / 2, 0.1f)), [&done] { ++done; });
    EXPECT_TRUE(brigo->talking());
    EXPECT_FALSE(brigo->visible());
    app->runFrames(30);
    // The counter is shared with the cancelled talk above, so 1 also shows that the earlier
    // callback never ran.
    EXPECT_EQ(done, 1);
}

TEST_F(PlatformTest, LogAttemptsFailOneAtATime) {
    startShell();
    TraceLog trace;
    std::vector<std::string> tried;
    Platform::forEachLogEar(
        [&tried](const char* ear) {
            tried.push_back(ear);
            // Thrown as a plain std::runtime_error, so the guard around each attempt has to catch
            // more than the log's own error type.
            if (std::string(ear) == "L" || std::string(ear) == "M") throw std::runtime_error("Data Error: none");
        },
        "failed");
    // A failing left ear skips the right one; both-ears and mixed are still tried.
    EXPECT_EQ(tried, (std::vector<std::string>{"L", "B", "M"}));
    // One message for the attempt that failed at L and one for M; B succeeded and leaves none.
    EXPECT_EQ(std::count(trace.lines.begin(), trace.lines.end(), "failed"), 2);
}

TEST_F(PlatformTest, TheBannerButtonOpensTheLink) {
    startShell();
    auto banner = rt::Sprite::create();
    Platform::addBanner(banner);
    EXPECT_EQ(Platform::banner, banner);
    // Without a clip there is nothing to press, so neither a button nor an address is set.
    EXPECT_EQ(Platform::bannerButton(), nullptr);
    EXPECT_EQ(Platform::url, "");
    auto clip = rt::MovieClip::create();
    Platform::addBanner(banner, clip, "https://example.invalid/info");
    ASSERT_TRUE(Platform::bannerButton());
    EXPECT_EQ(Platform::bannerButton()->clip(), clip);
    EXPECT_EQ(Platform::url, "https://example.invalid/info");
    // Only the presence of the click handler is checked. It is not called, so the test opens no
    // browser.
    EXPECT_TRUE(Platform::bannerButton()->onClick);
}

// Damaged stores met at the start (the player data and the waiting log, both beyond
// reading) are told once, over the first screen, which stays usable behind the popup.
TEST_F(PlatformTest, DamagedStoresAreToldOnceAndTheFirstScreenStays) {
    // Written before the shell starts, because the stores are opened during the start. A run of
    // 'x' lacks the header of an SQLite file, so neither can be opened as a database.
    for (const char* name : {"BRENVO_towerPals", "quorralData"})
        std::ofstream(dataDir.path() + "/" + name + ".sqlite") << std::string(4096, 'x');
    startShell();
    ASSERT_TRUE(PopupManager::isShow());
    const auto popup = PopupManager::currentPopup();
    EXPECT_EQ(popup->messageField()->text(),
              "Some of today's training record could not be read; your specialist's copy is not affected.");
    ASSERT_TRUE(popup->okButton());
    EXPECT_TRUE(popup->okButton()->visible());
    // Remembered before the tap, so that closing the popup can be shown to leave the same screen
    // open.
    const std::string screen = currentSceneName();
    EXPECT_NE(screen, "");
    tap(*popup->okButton()->clip());
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_EQ(currentSceneName(), screen);
    // Both stores start empty and work.
    platform::DataBaseManager::save("TEST", "KEY", rt::Value("kept"));
    EXPECT_EQ(platform::DataBaseManager::load("TEST", "KEY", rt::Value()).toText(), "kept");
    EXPECT_TRUE(Platform::dataManager->sessions().empty());
    // Counts the files whose name carries the mark of a damaged store: they are set aside under a
    // new name and not deleted, one for each of the two.
    std::size_t aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(dataDir.path()))
        aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(aside, 2u);
}

TEST_F(PlatformTest, IntactStoresShowNoPopup) {
    startShell();
    // The counterpart of the test above: on sound stores the message must not appear at all.
    EXPECT_FALSE(PopupManager::isShow());
}
