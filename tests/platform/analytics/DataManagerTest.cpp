// The training-log manager: its stored queue, the order and forms of its uploads, the popups
// they show, and what an answer (or its absence) does to the queue. The service is a
// loopback double here, so that each answer is the test's choice.
#include "platform/analytics/DataManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/DataError.h"
#include "frameworks/core/Engine.h"
#include "platform/analytics/LogServiceDouble.h"
#include "platform/analytics/Session.h"
#include "platform/server/ServerConnection.h"
#include "platform/session/ShellRecorder.h"
#include "runtime/core/Clock.h"
#include "runtime/storage/SharedStorage.h"
#include "testing/DataDirScope.h"

using platform::DataManager;
using platform::ServerConnection;
using tp::testing::LogServiceDouble;

namespace {

constexpr std::int64_t T0 = 1'767'268'800'000;  // 2026-01-01 12:00 UTC
// Shown both when no answer comes and when the service refuses, so the player is told the same
// thing in either case.
const char* const CHECK_INTERNET =
    "Unable to communicate with the server. Please check your internet connection and try again.";

// Runs the log manager against the loopback service in both forms of its interface; the parameter
// is true for the newer one. Time is virtual and moves only where a test advances it, so session
// times can be compared exactly.
class DataManagerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        rt::Clock::useVirtual(0, rt::DateTime{T0});
        // A static switch that outlives the test, so TearDown puts it back.
        ServerConnection::usingNewApi = GetParam();
        shell.log = std::make_shared<DataManager>();
    }
    void TearDown() override {
        // The manager goes first, while the clock and the switch are still those it ran under.
        shell.log.reset();
        ServerConnection::usingNewApi = false;
        rt::Clock::useReal();
    }
    DataManager& log() { return *shell.log; }
    bool newApi() const { return GetParam(); }

    // One round: a presentation to each ear and the answer, a second apart.
    void round(int i, bool right = true) {
        // The round number goes into the label: round 0 gives L2_1000ms_noise_cat*, round 1 gives
        // L2_1001ms_noise_cat*.
        const std::string label = "L2_" + std::to_string(1000 + i) + "ms_noise_cat*";
        log().present("L", label, 0.25);
        log().present("R", label, 0.25);
        rt::Clock::advance(1000);
        log().respond("L", "cat*", right);
        // The right ear gets the opposite result. Each round therefore adds one event to each ear,
        // two in all, and the event counts in the tests follow from that.
        log().respond("R", "cat*", !right);
        rt::Clock::advance(1000);
    }
    void startPlay(const std::string& code = "MIAX2345") {
        log().startSession(code);
        log().startGame("towerPals", "L");
        log().startGame("towerPals", "R");
    }
    // A session of `rounds` rounds, stopped, so that it waits for upload.
    void finishedSession(int rounds) {
        // Needs the previous session to be stopped, since starting a second one throws.
        startPlay();
        for (int i = 0; i < rounds; ++i) round(i);
        log().stopGame("L");
        log().stopGame("R");
        log().stopSession();
        // A minute passes so that the next session gets a clearly later start time.
        rt::Clock::advance(60'000);
    }
    // As a new run of the application: what the storage holds is read back from disk.
    void restart() {
        // The old manager is destroyed before the new one is made, so the new one depends on what
        // is on disk and not on an object still alive.
        shell.log.reset();
        shell.log = std::make_shared<DataManager>();
    }
    void settle() {
        // Polls the shared client, which lets answers be handled, until no upload is open. A
        // failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(tp::testing::pollUntil(
            rt::HttpClient::shared(), [&] { return log().uploadsInFlight() == 0; }, 20000));
    }

    // The session start times and event counts that a request carried.
    struct Carried {
        std::int64_t time;
        int events;
    };
    // Reads a request of either form into one list, so that the tests can compare both interfaces
    // alike. Events are summed over both ears: a session of two rounds gives 4.
    std::vector<Carried> carried(const LogServiceDouble::Received& r) const {
        std::vector<Carried> out;
        if (r.path == "/api.php") {
            pugi::xml_document doc;
            const std::string form = tp::testing::formData(r.body);
            // The older form may carry several session elements side by side with no common root,
            // which pugixml accepts only as a fragment.
            EXPECT_TRUE(doc.load_buffer(form.data(), form.size(), pugi::parse_default | pugi::parse_fragment));
            for (const auto& s : doc.children("session")) {
                int events = 0;
                for (const auto& g : s.child("gameLog").children("game"))
                    for ([[maybe_unused]] const auto& e : g.children("event")) ++events;
                out.push_back({s.attribute("time").as_llong(), events});
            }
        } else {
            const auto j = nlohmann::json::parse(r.body);
            int events = 0;
            for (const auto& g : j["gameLogs"]) events += static_cast<int>(g["events"].size());
            // The newer form holds exactly one session per request, so the list has one entry.
            out.push_back({j["time"].get<std::int64_t>(), events});
        }
        return out;
    }

    // Members are destroyed in reverse order, so the data directory outlasts the recorder and the
    // service.
    tp::testing::DataDirScope data;
    tp::testing::ShellRecorder shell;
    LogServiceDouble service;
};

// The name becomes part of the test's name, where only letters, digits and underscores are
// allowed.
std::string apiName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "NewApi" : "OldApi"; }

}  // namespace

// Bool() supplies false and true, so every TEST_P below runs once for each interface.
INSTANTIATE_TEST_SUITE_P(BothGenerations, DataManagerTest, ::testing::Bool(), apiName);

TEST_P(DataManagerTest, WaitingSessionsGoFirstAndTheCurrentOneAfterThem) {
    finishedSession(2);
    const std::int64_t firstStart = T0;
    // The session to be sent is now the one read back from disk, and no session is current.
    restart();
    ASSERT_EQ(log().sessions().size(), 1u);
    startPlay();
    // The clock stands still between the start and this line, so this is the session's own start
    // time: 64 seconds after T0, made of two rounds of 2 seconds and the minute.
    const std::int64_t secondStart = rt::Clock::now().ms;
    round(0);

    // The n-th request carries one session, begun at `time`, with that many events.
    auto uploadOne = [&](std::size_t n, std::int64_t time, int events) {
        log().sendDataToServer({}, true);
        settle();
        // Fatal, so that the index n - 1 below is valid.
        ASSERT_EQ(service.count(), n);
        const auto sent = carried(service.received()[n - 1]);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].time, time);
        EXPECT_EQ(sent[0].events, events);
    };
    // Two rounds on two ears make 4 events. The current session is not in this request even though
    // it already has events: it waits until the queue is empty.
    uploadOne(1, firstStart, 4);
    EXPECT_TRUE(log().sessions().empty());
    // The current session is sent while still being played, with its one round.
    uploadOne(2, secondStart, 2);
    EXPECT_EQ(service.received()[1].path, newApi() ? "/api/game/log/create" : "/api.php");
    EXPECT_EQ(service.received()[1].contentType, newApi() ? "application/json" : "application/x-www-form-urlencoded");
}

TEST_P(DataManagerTest, TheLoadingPopupShowsOnlyWhenAskedAndWhileTheDayGoesOn) {
    struct Case {
        bool ignorePopup;
        bool dayOver;
        bool loading;
    };
    // Only the first row expects the popup: it must be wanted and the day must not be over.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    startPlay();
    round(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ignorePopup " << c.ignorePopup << ", day over " << c.dayOver);
        shell.clear();
        shell.finished = c.dayOver;
        int called = 0;
        log().sendDataToServer([&] { ++called; }, c.ignorePopup);
        EXPECT_EQ(shell.currentKind(), c.loading ? "loading" : "none");
        if (c.loading) {
            EXPECT_EQ(shell.current->text, "Loading. Please be patient.");
        }
        settle();
        // The callback comes once in every case, whether or not a popup was shown.
        EXPECT_EQ(called, 1);
        EXPECT_EQ(shell.currentKind(), "none");
    }
}

TEST_P(DataManagerTest, AnEventLoggedWhileAnUploadIsInFlightGoesWithTheNextOne) {
    startPlay();
    round(0);
    // The answer is handled only when the client is polled, so everything up to settle() happens
    // with the upload still open.
    log().sendDataToServer({}, true);
    // The request is on its way; the next round ends and the level is stopped before the
    // answer comes.
    round(1);
    log().stopGame("L");
    log().stopGame("R");
    log().stopSession();
    settle();

    // The session changed after it was sent, so it still waits, whole.
    ASSERT_EQ(log().sessions().size(), 1u);
    const auto& games = log().sessions()[0]->games;
    ASSERT_EQ(games.size(), 2u);
    // The newer interface marks each event that was accepted, so the first round counts as sent
    // and the second does not. The older one marks nothing and sends the session again in full.
    if (newApi()) {
        EXPECT_TRUE(games[0]->events[0].sentToServer);
        EXPECT_FALSE(games[0]->events[1].sentToServer);
    } else {
        EXPECT_FALSE(games[0]->events[0].sentToServer);
    }
    log().sendDataToServer({}, true);
    settle();
    ASSERT_EQ(service.count(), 2u);
    // The newer form sends the one unsent event of each ear, 2 in all; the older form sends both
    // rounds, 4.
    EXPECT_EQ(carried(service.received()[1])[0].events, newApi() ? 2 : 4);
    EXPECT_TRUE(log().sessions().empty());
}

TEST_P(DataManagerTest, ARetryAfterTheErrorPopupShowsTheLoadingPopupAndReusesTheCallback) {
    finishedSession(1);
    // Scripts the answer to one request only: status, body and delay. Requests without a script
    // are accepted, so the retry succeeds.
    service.then({500, "", 0});
    int called = 0;
    log().sendDataToServer([&] { ++called; }, false);
    settle();
    ASSERT_EQ(shell.currentKind(), "ok");
    EXPECT_EQ(shell.current->text, CHECK_INTERNET);
    EXPECT_EQ(log().sessions().size(), 1u);

    shell.pressOk();
    EXPECT_EQ(service.count(), 1u);  // not before the next frame
    // The retry waits for a frame of the engine, which this step supplies.
    fw::Engine::step();
    EXPECT_EQ(shell.currentKind(), "loading");
    settle();
    // The failed attempt did not call back; the retry did, with the callback given to the first
    // call.
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(log().sessions().empty());
    EXPECT_EQ(service.count(), 2u);
}

TEST_P(DataManagerTest, ARetryCallsTheCallbackOfTheUploadThatFailed) {
    // The pause menu's Quit upload fails while a later silent one goes through: its retry
    // still leads on to the player list.
    finishedSession(1);
    int quit = 0;
    // The delay keeps this failure back until the second upload has been answered, so the order of
    // the answers is the reverse of the order of the requests.
    service.then({500, "", 300});
    service.then({200, newApi() ? LogServiceDouble::NEW_OK : LogServiceDouble::OLD_OK, 0});
    // Each answer goes to the request that reached the service first.
    const auto arrived = [&](std::size_t n) {
        ASSERT_TRUE(tp::testing::pollUntil(
            rt::HttpClient::shared(), [&] { return service.count() == n; }, 20000));
    };
    log().sendDataToServer([&] { ++quit; }, false);
    arrived(1);
    log().sendDataToServer({}, true);
    settle();
    ASSERT_EQ(shell.currentKind(), "ok");
    EXPECT_EQ(quit, 0);
    shell.pressOk();
    fw::Engine::step();
    // The silent upload has already emptied the queue, so this retry has nothing to send and calls
    // back at once, without a request of its own.
    settle();
    EXPECT_EQ(quit, 1);
    // The rest concerns a popup after a silent refusal, which only the older interface shows.
    if (newApi()) return;

    // The other way round: a silent upload refused after the Quit went through retries
    // silently of any callback: the player who has moved on is not sent to the list again.
    shell.clear();
    finishedSession(1);
    service.then({200, LogServiceDouble::OLD_REFUSED, 300});
    service.then({200, LogServiceDouble::OLD_OK, 0});
    log().sendDataToServer({}, true);
    // Two requests were made above, so the silent one is the third. Waiting for it makes sure that
    // it gets the refusal.
    arrived(3);
    log().sendDataToServer([&] { ++quit; }, false);
    settle();
    EXPECT_EQ(quit, 2);
    ASSERT_EQ(shell.currentKind(), "ok");
    shell.pressOk();
    fw::Engine::step();
    settle();
    // The retry belongs to the silent upload, which had no callback, so the count stays at 2.
    EXPECT_EQ(quit, 2);
}

TEST_P(DataManagerTest, ASilentUploadRefusedByTheOlderServiceStillOffersTheRetry) {
    finishedSession(1);
    service.then({200, newApi() ? LogServiceDouble::NEW_REFUSED : LogServiceDouble::OLD_REFUSED, 0});
    log().sendDataToServer({}, true);
    settle();
    // The newer interface stays silent when it showed nothing.
    EXPECT_EQ(shell.currentKind(), newApi() ? "none" : "ok");
    EXPECT_EQ(log().sessions().size(), 1u);
    if (!newApi()) {
        shell.pressOk();
        fw::Engine::step();
        // The retry was asked for by the player, so it shows the loading popup although the first
        // upload was silent.
        EXPECT_EQ(shell.currentKind(), "loading");
        settle();
        EXPECT_TRUE(log().sessions().empty());
    }
}

TEST_P(DataManagerTest, PausingAndResumingLeaveTheQueueAsItWas) {
    finishedSession(1);
    startPlay();
    round(0);
    log().pauseGame("L");
    log().pauseGame("R");
    log().pauseSession();
    // The finished session and the paused one: pausing puts the current session into the queue in
    // case the application never returns.
    EXPECT_EQ(log().sessions().size(), 2u);
    // Cut off in the background, the next start finds the session once.
    {
        DataManager again;
        // A total of 3 would mean that the paused session had been taken up a second time as one
        // that was cut off.
        EXPECT_EQ(again.sessions().size(), 2u);
    }
    log().resumeGame("L");
    log().resumeGame("R");
    log().resumeSession();
    EXPECT_EQ(log().sessions().size(), 1u);
    // Pausing files the games in the session; resuming has to take them out again, or they would
    // be counted twice.
    EXPECT_TRUE(log().session()->games.empty());
    round(1);
    // One event from before the pause and one from after it: the game continues and does not start
    // anew.
    EXPECT_EQ(log().session()->activeGame("L")->events.size(), 2u);
}

TEST_P(DataManagerTest, ASessionCutOffWithoutAStopWaitsAfterTheNextStart) {
    finishedSession(1);
    startPlay();
    round(0);
    round(1);
    log().session()->stuck = false;
    log().score("L", 50);
    log().present("L", "pending", 0);  // a presentation without its answer is not kept
    restart();

    // The session cut off is added behind the one already waiting, so the queue keeps the order in
    // which they were played.
    ASSERT_EQ(log().sessions().size(), 2u);
    const auto& recovered = *log().sessions()[1];
    EXPECT_EQ(recovered.code, "MIAX2345");
    EXPECT_FALSE(recovered.stuck);
    ASSERT_EQ(recovered.games.size(), 2u);
    // Two answered rounds; the presentation left open adds nothing.
    EXPECT_EQ(recovered.games[0]->events.size(), 2u);
    EXPECT_EQ(recovered.games[0]->score, 50);
    // A recovered session only waits for upload. It does not become the current one, so a new
    // session can start.
    EXPECT_FALSE(log().session());
    // It was filed once: another start finds it once.
    restart();
    EXPECT_EQ(log().sessions().size(), 2u);
}

TEST_P(DataManagerTest, AKillBetweenTheTwoEarsOfARoundKeepsNeitherOfThem) {
    startPlay();
    round(0);
    log().present("L", "L2_1000ms__cat*", 0.25);
    log().present("R", "L2_1000ms__dog*", 0.25);
    // The process dies after the left ear's answer and before the right ear's.
    const pid_t child = fork();
    // fork returns -1 on failure, and then there is no child to wait for.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // together() holds back the writes until its function returns. The child is killed inside
        // it, with a signal that cannot be caught, so no cleanup can save the half round.
        log().together([&] {
            log().respond("L", "cat*", true);
            ::kill(::getpid(), SIGKILL);
            log().respond("R", "cat*", false);
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Confirms that the child died by the signal. Had it reached its normal exit, the test would
    // say nothing about an interrupted round.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    restart();
    ASSERT_EQ(log().sessions().size(), 1u);
    const auto& recovered = *log().sessions()[0];
    ASSERT_EQ(recovered.games.size(), 2u);
    for (const auto& game : recovered.games)
        EXPECT_EQ(game->events.size(), 1u) << game->ear << ": the round before only";

    // Both ears together reach the store in one write.
    startPlay("MIAX2346");
    log().present("L", "L2_1000ms__cat*", 0.25);
    log().present("R", "L2_1000ms__dog*", 0.25);
    log().together([&] {
        log().respond("L", "cat*", true);
        log().respond("R", "cat*", false);
    });
    restart();
    // The session recovered above and this one, which was also never stopped.
    ASSERT_EQ(log().sessions().size(), 2u);
    for (const auto& game : log().sessions()[1]->games) EXPECT_EQ(game->events.size(), 1u) << game->ear;
}

TEST_P(DataManagerTest, AQueueThatCannotBeWrittenKeepsTheStoppedSessionInTheCurrentStore) {
    // Another program holds the queue's file: its writes fail while the small store of the
    // current session still takes them, as on a disk that is nearly full.
    log().startSession("MIAX2345");
    // The stores are created now because the queue's file must exist before another connection can
    // lock it.
    log().clearSessions();  // both stores exist on disk
    restart();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() + "/" + DataManager::STORAGE_NAME + ".sqlite").c_str(), &other), SQLITE_OK);
    // An exclusive SQLite transaction keeps the manager's connection from writing the file until
    // it is rolled back.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    restart();
    finishedSession(2);
    // The next session must not push the stopped one out of the small store while the queue on
    // disk cannot take it.
    startPlay("ZOEX6789");
    round(0);
    // In memory the queue has the stopped session, even though its file could not be written.
    ASSERT_EQ(log().sessions().size(), 1u);

    // The application dies; the next run finds the stopped session.
    shell.log.reset();
    // Unlocked only after the manager is gone, so that it gets no late chance to write the queue.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    shell.log = std::make_shared<DataManager>();
    // Only the stopped session comes back: the small store kept it in preference to the one
    // started later.
    ASSERT_EQ(log().sessions().size(), 1u);
    EXPECT_EQ(log().sessions()[0]->code, "MIAX2345");
    EXPECT_EQ(log().sessions()[0]->games[0]->events.size(), 2u);
}

TEST_P(DataManagerTest, ASessionLeavesTheQueueOnlyOnceItsRequestIsAccepted) {
    // Sessions of 1, 2 and 3 rounds carry 2, 4 and 6 events, so the count tells which one was
    // sent.
    for (int i = 0; i < 3; ++i) finishedSession(i + 1);
    if (newApi()) {
        // One request per session, oldest first; the first refusal ends the upload.
        service.then({200, LogServiceDouble::NEW_OK, 0});
        service.then({422, LogServiceDouble::NEW_REFUSED, 0});
    } else {
        // The whole queue in one request, refused as a whole.
        service.then({200, LogServiceDouble::OLD_REFUSED, 0});
    }
    log().sendDataToServer({}, false);
    settle();
    EXPECT_EQ(shell.currentKind(), "ok");
    if (newApi()) {
        // The first was accepted and the second refused; the third was not tried.
        ASSERT_EQ(service.count(), 2u);
        EXPECT_EQ(carried(service.received()[0])[0].events, 2);
        EXPECT_EQ(carried(service.received()[1])[0].events, 4);
        ASSERT_EQ(log().sessions().size(), 2u);
        // Two events per ear mark the session of two rounds, the refused one, now at the head of
        // the queue.
        EXPECT_EQ(log().sessions()[0]->games[0]->events.size(), 2u);
    } else {
        ASSERT_EQ(service.count(), 1u);
        const auto all = carried(service.received()[0]);
        ASSERT_EQ(all.size(), 3u);
        // 2 + 4 + 6 = 12, so all three went in the one request.
        EXPECT_EQ(all[0].events + all[1].events + all[2].events, 12);
        EXPECT_LT(all[0].time, all[1].time);
        EXPECT_EQ(log().sessions().size(), 3u);
    }

    log().sendDataToServer({}, true);
    settle();
    // The newer interface needs two more requests for its two remaining sessions; the older one
    // sends all three again in one.
    EXPECT_EQ(service.count(), newApi() ? 4u : 2u);
    EXPECT_EQ(carried(service.received().back()).back().events, 6);
    EXPECT_TRUE(log().sessions().empty());
}

TEST_P(DataManagerTest, NothingToSendIsDoneAtOnce) {
    int called = 0;
    log().sendDataToServer([&] { ++called; }, false);
    // Checked without settle(): with an empty queue the callback runs before sendDataToServer
    // returns.
    EXPECT_EQ(called, 1);
    // A session whose games were all abandoned has nothing either.
    startPlay();
    round(0);
    log().cancelGame("L");
    log().cancelGame("R");
    log().stopSession();
    log().sendDataToServer([&] { ++called; }, false);
    EXPECT_EQ(called, 2);
    // Popups were allowed here, so this shows that none appeared, not even for a moment.
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_EQ(service.count(), 0u);
}

TEST_P(DataManagerTest, FaultsNeverLoseASessionAndEndInThePopupOrInSilence) {
    finishedSession(2);
    auto tls = tp::testing::LoopbackServer::tls(TP_SOURCE_DIR "/tests/runtime/net/fixtures/selfsigned-cert.pem",
                                                TP_SOURCE_DIR "/tests/runtime/net/fixtures/selfsigned-key.pem");
    // With the limit at 1000, the answer held back for 3000 counts as no answer at all.
    rt::HttpClient::shared().setTimeouts(1000, 1000);
    const std::string serviceUrl = rt::Settings::current().serviceUrl;
    struct Case {
        const char* fault;
        std::string url;
        LogServiceDouble::Answer answer;
        bool refused;  // an answer that says no, rather than no answer
    };
    const Case cases[] = {
        {"down", "http://127.0.0.1:" + std::to_string(tp::testing::closedPort()), {}, false},
        {"500", serviceUrl, {500, "", 0}, true},
        {"slow", serviceUrl, {200, "", 3000}, false},
        {"garbage", serviceUrl, {200, "\x01\x02 not an answer <<", 0}, true},
        {"self-signed TLS", tls->url(), {}, false},
    };
    for (const Case& c : cases) {
        for (const bool ignorePopup : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.fault << (ignorePopup ? ", silent" : ", with popup"));
            shell.clear();
            rt::Settings s = rt::Settings::current();
            s.serviceUrl = c.url;
            rt::Settings::setCurrent(s);
            // Scripted only when the request will reach this service. Otherwise the answer would
            // stay unused and go to a later request.
            if (c.url == serviceUrl) service.then(c.answer);
            int called = 0;
            log().sendDataToServer([&] { ++called; }, ignorePopup);
            settle();
            EXPECT_EQ(called, 0);
            // With popups allowed, every fault shows one. A silent upload shows one only if the
            // older service really answered with a refusal; with no answer at all, both interfaces
            // stay quiet.
            const bool popup = !ignorePopup || (c.refused && !newApi());
            EXPECT_EQ(shell.currentKind(), popup ? "ok" : "none");
            if (popup && shell.current) {
                EXPECT_EQ(shell.current->text, CHECK_INTERNET);
            }
            // The same session goes through all ten uploads, so a loss in any of them would show
            // here.
            ASSERT_EQ(log().sessions().size(), 1u);
            EXPECT_EQ(log().sessions()[0]->games[0]->events.size(), 2u);
            EXPECT_FALSE(log().sessions()[0]->games[0]->events[0].sentToServer);
        }
    }
    // The client is shared, so the short limits would otherwise stay in force for whatever runs
    // next.
    rt::HttpClient::shared().setTimeouts(10'000, 30'000);
    rt::Settings s = rt::Settings::current();
    s.serviceUrl = serviceUrl;
    rt::Settings::setCurrent(s);
    // After all of it the queue still goes up whole.
    restart();
    log().sendDataToServer({}, true);
    settle();
    EXPECT_TRUE(log().sessions().empty());
}

TEST(DataManagerErrors, EveryOperationNeedsASession) {
    tp::testing::DataDirScope data;
    DataManager log;
    // Pairs each call with its exact message. Pausing a session reports the same text as stopping
    // one, wording included.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { log.stopSession(); }, "Unable to stop session because session not started."},
        {[&] { log.pauseSession(); }, "Unable to stop session because session not started."},
        {[&] { log.resumeSession(); }, "Unable to resume session because session not started."},
        {[&] { log.startGame("towerPals", "L"); }, "Unable to start game because session not started."},
        {[&] { log.stopGame("L"); }, "Unable to stop game because session not started."},
        {[&] { log.pauseGame("L"); }, "Unable to pause game because session not started."},
        {[&] { log.resumeGame("L"); }, "Unable to resume game because session not started."},
        {[&] { log.cancelGame("L"); }, "Unable to cancel game because session not started."},
        {[&] { log.present("L", "x", 0); }, "Unable to present because session not started."},
        {[&] { log.respond("L", "x", true); }, "Unable to respond because session not started."},
        {[&] { log.score("L", 1); }, "Unable to set score because session not started."},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            // A non-fatal failure, so the remaining operations are still tried.
            ADD_FAILURE() << "no error for: " << message;
        } catch (const fw::DataError& e) {
            EXPECT_EQ(std::string(e.what()), "Data Error: " + message);
        }
    }
    log.startSession("MIAX2345");
    try {
        log.startSession("MIAX2345");
        ADD_FAILURE() << "a second session started";
    } catch (const fw::DataError& e) {
        EXPECT_EQ(std::string(e.what()), "Data Error: Unable to start session because session already in progress.");
    }
    // The session's own errors pass through unchanged.
    try {
        log.present("L", "x", 0);
        ADD_FAILURE() << "no game";
    } catch (const fw::DataError& e) {
        // The session exists now, so the complaint is about the ear; it comes from the session
        // itself and carries the prefix only once.
        EXPECT_EQ(std::string(e.what()), "Data Error: Unable to present because no game with ear (L) started.");
    }
}

TEST_P(DataManagerTest, APlayerCodeWithMarkupCharactersSurvivesStorageAndBothForms) {
    // Holds the characters that XML and JSON must escape and the sequence that ends a CDATA
    // section. The doubled backslash makes the last part a literal backslash followed by u0000,
    // not a null character.
    const std::string code = "A<&\"]]>'B\\u0000{}";
    startPlay(code);
    round(0);
    restart();  // through the stored form
    ASSERT_EQ(log().sessions().size(), 1u);
    EXPECT_EQ(log().sessions()[0]->code, code);
    log().sendDataToServer({}, true);
    settle();
    ASSERT_EQ(service.count(), 1u);
    const auto all = service.received();
    const auto& r = all[0];
    std::string sent;
    if (newApi()) {
        sent = nlohmann::json::parse(r.body)["code"].get<std::string>();
    } else {
        pugi::xml_document doc;
        const std::string d = tp::testing::formData(r.body);
        ASSERT_TRUE(doc.load_buffer(d.data(), d.size(), pugi::parse_default | pugi::parse_fragment));
        // One CDATA section cannot contain its own end mark, so the code may arrive in several
        // pieces; they are joined in document order.
        for (const auto& part : doc.child("session").child("userInfo").child("code").children()) sent += part.value();
    }
    EXPECT_EQ(sent, code);
}
