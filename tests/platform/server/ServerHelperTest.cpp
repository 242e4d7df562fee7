// Sign-in and progress upload against answers made on a loopback server, and the player
// record taking those answers.
#include "platform/server/ServerHelper.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frameworks/core/Engine.h"
#include "platform/analytics/DataManager.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/server/ServerConnection.h"
#include "platform/session/ShellRecorder.h"
#include "platform/session/ShellScreens.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Settings.h"
#include "testing/DataDirScope.h"
#include "testing/LoopbackServer.h"

using platform::DataBaseManager;
using platform::ServerHelper;
using platform::ServerResponse;
using platform::ShellScreens;
using platform::UserData;
using platform::UserManager;

namespace {

// Milliseconds in a day: 24 * 60 * 60 * 1000.
constexpr double DAY = 86'400'000;

// The newer interface's sign-in and progress routes, answering what the test sets.
class AnswerServer {
public:
    // One handler serves both routes, so lastBody and the count cover sign-ins and uploads
    // together.
    AnswerServer() {
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            ++requests;
            lastBody = req.body;
            // Sleeps with the lock held. A call to answer() made meanwhile waits until the slow
            // reply is filled in, so that reply cannot pick up the settings of the next case.
            if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            res.status = status;
            res.set_content(body, "application/json");
        };
        // One request per connection, so that stopping does not wait for an idle client.
        server.server().set_keep_alive_max_count(1);
        server.server().Post("/api/game/authenticate", answer);
        server.server().Post("/api/game/level/create", answer);
    }
    // The setting holds for each request until the next call. The lock keeps a handler from seeing
    // a new body with an old status.
    void answer(const std::string& json, int httpStatus = 200, int delay = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        body = json;
        status = httpStatus;
        delayMs = delay;
    }
    std::string url() const { return server.url(); }

    std::mutex mutex;
    std::string body = "{}";
    int status = 200;
    int delayMs = 0;
    // Atomic because the tests read it without taking the mutex.
    std::atomic<int> requests{0};
    std::string lastBody;
    // Declared last so that it goes first, before the mutex and the fields the handler uses.
    tp::testing::LoopbackServer server;
};

class ServerHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the virtual clock, time passes when a test advances it, so the gap between sign-ins
        // and the day's playing time do not depend on how fast the test runs.
        rt::Clock::useVirtual(0, rt::DateTime{1'767'268'800'000});  // 2026-01-01 12:00 UTC
        DataBaseManager::init("towerPals");
        // The manager and the helper are single instances that outlive a test. Released and reset,
        // they start with the list of this test's data directory, zero counts and no upload to
        // resend.
        UserManager::releaseInstance();
        ServerHelper::instance().reset();
        shell.log = std::make_shared<platform::DataManager>();
        useService(answers.url());
        // The answer server has only the routes of the newer interface.
        platform::ServerConnection::usingNewApi = true;
    }
    void TearDown() override {
        platform::ServerConnection::usingNewApi = false;
        shell.log.reset();
        UserManager::releaseInstance();
        DataBaseManager::close();
        rt::Clock::useReal();
    }
    static void useService(const std::string& url) {
        rt::Settings s = rt::Settings::current();
        s.serviceUrl = url;
        rt::Settings::setCurrent(s);
    }
    // Waits until the exchange has reported (the loading popup has been replaced).
    void settle() {
        // The helper sends through the shared client, so no pending request there means its
        // exchange is over. With nothing in flight the condition holds at once, which lets the
        // timing test call this between sign-ins.
        ASSERT_TRUE(tp::testing::pollUntil(
            rt::HttpClient::shared(), [&] { return rt::HttpClient::shared().pending() == 0; }, 20000));
    }
    // A record with nothing but its code, as it stands before the service has answered.
    static std::shared_ptr<UserData> newRecord(const std::string& code) {
        auto u = std::make_shared<UserData>();
        u->setCode(code);
        return u;
    }

    // Built before SetUp opens the database and destroyed after TearDown has closed it.
    tp::testing::DataDirScope data;
    tp::testing::ShellRecorder shell;
    AnswerServer answers;
};

// The age agrees with the date of birth on the fixture's day: from 2 May 2019 to 1 January 2026
// are 2436 days.
const char* const MIA_ANSWER =
    R"({"success":true,"code":"MIAX2345","playerName":"Mia","playerDob":"2019-05-02","playerAgeDays":2436,)"
    R"("level":3,"score":1200,"achievements":"star","data":"d"})";

}  // namespace

TEST(ServerHelperAnswers, ThePlayerTakesTheAnswersAgeLevelAndAchievements) {
    // This is 2026-01-01 00:00 UTC.
    rt::Clock::useVirtual(0, rt::DateTime{1'767'225'600'000});
    // Reads the birthday with readDate, so the expected age follows the same reading of the text
    // as the code under test. Counted in UTC it is 2436 whole days, or about 6.67 years.
    const double sinceMay2019 = std::trunc((1'767'225'600'000.0 - ServerHelper::readDate("2019-05-02")->ms) / DAY);
    struct Case {
        const char* name;
        std::optional<std::string> dob;
        std::int32_t ageDays;
        double ageYears;
    };
    // A readable date of birth wins over the 730 days the answer states, and its years are counted
    // at 365.25 days. Without a date, or with one too short, the 730 days are taken and make 2
    // years of 365 days. A text of the right length that is no date does not fall back: the age
    // becomes 0.
    const Case cases[] = {
        {"a ten-character date", std::string("2019-05-02"), static_cast<std::int32_t>(sinceMay2019),
         sinceMay2019 / 365.25},
        {"a date with a time", std::string("2019-05-02 13:45:00"), static_cast<std::int32_t>(sinceMay2019),
         sinceMay2019 / 365.25},
        {"no date of birth", std::nullopt, 730, 2},
        {"a date too short", std::string("2019-05"), 730, 2},
        {"ten characters that are no date", std::string("2019-13-02"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserData user;
        user.setCode("MIAX2345");
        ServerResponse r;
        r.playerDOB = c.dob;
        r.playerAgeDays = 730;
        r.level = 7;
        // NaN stands for an answer without a score, and the player takes it over as it is.
        r.score = std::nan("");
        r.achievements = std::nullopt;
        r.code = std::nullopt;
        ServerHelper::updateUser(user, r);
        EXPECT_EQ(user.ageDays(), c.ageDays);
        EXPECT_DOUBLE_EQ(user.ageYears(), c.ageYears);
        EXPECT_EQ(user.level(), 7);
        EXPECT_TRUE(std::isnan(user.score()));
        // Absent achievements do not leave the list empty: it holds one entry, the text 0.
        ASSERT_EQ(user.achievements().size(), 1u);
        EXPECT_EQ(user.achievements().at(0).toText(), "0");
        // The answer had no code, so the record keeps its own.
        EXPECT_EQ(user.code(), "MIAX2345");
    }
    // This test does not use the fixture, so it has to put the real clock back itself.
    rt::Clock::useReal();
}

TEST(ServerHelperAnswers, DateTextsOfOtherLengthsOrShapesAreNoDates) {
    // Ten or nineteen characters are accepted. The list tries nine and eleven, then the right
    // lengths with slashes, a T between date and time, hour 25, a letter in the year and month 0.
    for (const char* text : {"", "2019-05-0", "2019-05-02 ", "2019/05/02", "2019-05-02T13:45:00", "2019-05-02 25:00:00",
                             "20a9-05-02", "2019-00-10"})
        EXPECT_FALSE(ServerHelper::readDate(text)) << text;
    EXPECT_TRUE(ServerHelper::readDate("2019-05-02"));
    EXPECT_TRUE(ServerHelper::readDate("2019-05-02 23:59:59"));
}

TEST_F(ServerHelperTest, ASignInFromTheAddPlayerScreenAddsThePlayer) {
    answers.answer(MIA_ANSWER);
    auto record = newRecord("MIAX2345");
    ServerHelper::instance().sendCode(record);
    // Checked before the first poll, so the popup comes from the call itself and not from the
    // answer.
    EXPECT_EQ(shell.currentKind(), "loading");
    EXPECT_EQ(shell.current->text, "Loading. Please be patient.");
    settle();

    EXPECT_EQ(shell.currentKind(), "none");
    EXPECT_EQ(shell.scenes, std::vector<int>{ShellScreens::SCENE_HEADPHONE});
    ASSERT_EQ(UserManager::instance().list().size(), 1u);
    // Compares pointers: the very record passed in becomes the current player, not a copy of it.
    EXPECT_EQ(UserManager::instance().currentUser, record);
    EXPECT_EQ(record->name(), "Mia");
    EXPECT_EQ(record->level(), 3);
    EXPECT_EQ(record->achievements().at(0).toText(), "star");
    // The exact text also fixes the order of the two form fields.
    EXPECT_EQ(answers.lastBody, "code=MIAX2345&applicationCode=towerPals");
    ASSERT_TRUE(ServerHelper::instance().resultData);
    EXPECT_EQ(ServerHelper::instance().resultData->playerName, "Mia");

    // The name the answer filled in after the list was saved reaches the disk too.
    DataBaseManager::close();
    // Without the release the list still in memory would answer, and nothing would be shown about
    // the disk.
    UserManager::releaseInstance();
    DataBaseManager::init("towerPals");
    ASSERT_EQ(UserManager::instance().list().size(), 1u);
    EXPECT_EQ(UserManager::instance().list()[0]->name(), "Mia");
}

TEST_F(ServerHelperTest, ASignInOfAListedPlayerOnlySavesTheList) {
    auto listed = newRecord("MIAX2345");
    // The player is in the list and current before the sign-in, which sets this apart from adding
    // a player. Adding it again would make the list two long.
    UserManager::instance().addUser(listed);
    UserManager::instance().currentUser = listed;
    answers.answer(MIA_ANSWER);
    ServerHelper::instance().sendCode(listed);
    settle();
    EXPECT_EQ(UserManager::instance().list().size(), 1u);
    EXPECT_EQ(listed->name(), "Mia");
    EXPECT_EQ(shell.scenes, std::vector<int>{ShellScreens::SCENE_HEADPHONE});
}

TEST_F(ServerHelperTest, FailedSignInsShowTheRightText) {
    // For a failed exchange the text depends on the current player: a new code is called
    // incorrect, while a listed player is told about the connection.
    const char* const WRONG = "The code is incorrect. Please check the code and try again.";
    const char* const NO_SERVICE =
        "Unable to communicate with the server. Please check your internet connection and try again.";
    // The certificate is signed by nobody the client knows, so the exchange is expected to fail
    // just as it does with nobody listening.
    auto tls = tp::testing::LoopbackServer::tls(TP_SOURCE_DIR "/tests/runtime/net/fixtures/selfsigned-cert.pem",
                                                TP_SOURCE_DIR "/tests/runtime/net/fixtures/selfsigned-key.pem");
    const std::string down = "http://127.0.0.1:" + std::to_string(tp::testing::closedPort());
    // Shorter than the 3000 ms delay of the slow case, so that case runs into the timeout.
    rt::HttpClient::shared().setTimeouts(1000, 1000);
    struct Case {
        const char* name;
        // Decides only whether the record is the current player. It is never put into the list,
        // which each round checks to be empty at the end.
        bool listed;
        std::string url;  // empty: the answer server
        std::string answer;
        int status;
        int delayMs;
        std::string text;
    };
    // A readable refusal shows its own message, whatever the status. An unreadable body with
    // status 200 gives the unknown error. The remaining cases are failures of the exchange and
    // show one of the two texts above.
    const Case cases[] = {
        {"refused", false, "", R"({"success":false,"errorMessage":"No such code."})", 200, 0, "No such code."},
        {"refused with an error status", true, "", R"({"success":"false","errorMessage":"Gone."})", 422, 0, "Gone."},
        {"garbage", false, "", "<html>", 200, 0, "An unknown error has coccured"},
        {"down, a new code", false, down, "", 0, 0, WRONG},
        {"down, a listed player", true, down, "", 0, 0, NO_SERVICE},
        {"500 without a body", false, "", "", 500, 0, WRONG},
        {"slow, a listed player", true, "", MIA_ANSWER, 200, 3000, NO_SERVICE},
        {"self-signed TLS, a new code", false, tls->url(), "", 0, 0, WRONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clear();
        // Moves past the gap since the previous round's sign-in. Otherwise this one would be held
        // back, and settle would return with nothing sent.
        rt::Clock::advance(ServerHelper::SIGN_IN_GAP_MS);
        auto record = newRecord("MIAX2345");
        UserManager::instance().currentUser = c.listed ? record : nullptr;
        answers.answer(c.answer, c.status, c.delayMs);
        useService(c.url.empty() ? answers.url() : c.url);
        ServerHelper::instance().sendCode(record);
        settle();
        EXPECT_EQ(shell.currentKind(), "error");
        // The check above does not stop the test, so the popup may be missing here and must not be
        // dereferenced.
        if (shell.current) {
            EXPECT_EQ(shell.current->text, c.text);
        }
        // A failed sign-in leaves everything but the popup alone: no scene change, the same
        // current player, no new list entry.
        EXPECT_TRUE(shell.scenes.empty());
        EXPECT_EQ(UserManager::instance().currentUser, c.listed ? record : nullptr);
        EXPECT_TRUE(UserManager::instance().list().empty());
    }
    // The client is shared with the other tests, so the short timeouts must not stay.
    rt::HttpClient::shared().setTimeouts(10'000, 30'000);
}

TEST_F(ServerHelperTest, SignInsGoOutAtMostOnceASecondAndTheLastOneAskedForWaits) {
    answers.answer(R"({"success":false,"errorMessage":"No such code."})");
    auto first = newRecord("ZZZZ9999"), second = newRecord("YYYY8888"), third = newRecord("XXXX7777");
    std::int64_t clock = 0;
    // Moves the virtual clock to a given time since the start in steps of 10 ms, running the
    // engine after each so that due timers fire close to their time. Any request this starts is
    // then waited for in real time while the virtual clock stands still.
    auto at = [&](std::int64_t ms) {
        for (; clock < ms; clock += 10) {
            rt::Clock::advance(10);
            fw::Engine::step();
        }
        settle();
    };
    ServerHelper::instance().sendCode(first);
    settle();
    EXPECT_EQ(answers.requests.load(), 1);
    EXPECT_EQ(shell.currentKind(), "error");
    // Two more within the second: both wait behind the loading popup; only the last goes out.
    at(300);
    ServerHelper::instance().sendCode(second);
    EXPECT_EQ(shell.currentKind(), "loading");
    at(600);
    // Takes the place of the second one, which is never sent.
    ServerHelper::instance().sendCode(third);
    at(990);
    EXPECT_EQ(answers.requests.load(), 1) << "nothing before the second is up";
    // The gap runs from the first sign-in at 0, not from the later requests: counted from 300 it
    // would end at 1300, and nothing would have gone out by 1100.
    at(1100);
    EXPECT_EQ(answers.requests.load(), 2);
    EXPECT_EQ(answers.lastBody, "code=XXXX7777&applicationCode=towerPals");
    EXPECT_EQ(shell.currentKind(), "error") << "the refusal of the one that went out";
    // Leaves room for a second waiting sign-in, had the replaced one been kept.
    at(3000);
    EXPECT_EQ(answers.requests.load(), 2) << "the waiting ones went out once";
    // A second after the last one, a sign-in goes out at once.
    ServerHelper::instance().sendCode(first);
    settle();
    EXPECT_EQ(answers.requests.load(), 3);
    // Counts what was sent, not what was asked for: four calls to sendCode led to three requests.
    EXPECT_EQ(ServerHelper::instance().signInsSent(), 3);
    EXPECT_EQ(ServerHelper::instance().signInsRefused(), 3);
}

// Starts with a listed, current player at level 2, so a test can tell a level taken from the
// answer, 3 or 9, from one left alone.
class ProgressTest : public ServerHelperTest {
protected:
    void SetUp() override {
        ServerHelperTest::SetUp();
        player = newRecord("MIAX2345");
        player->setLevel(2);
        UserManager::instance().addUser(player);
        UserManager::instance().currentUser = player;
        DataBaseManager::setUserCode(player->code());
    }
    // The same object the manager holds, so changes made by an answer are visible through it.
    std::shared_ptr<UserData> player;
};

TEST_F(ProgressTest, AnAcceptedUploadLeadsToTheNextLevel) {
    answers.answer(R"({"success":"TRUE","level":3,"score":450})");
    // The arguments are code, level, score, achievements, data and status. The achievements are
    // joined with a comma to "a,b", and the empty status is sent as null.
    ServerHelper::instance().sendData("MIAX2345", 3, 450, std::vector<std::string>{"a", "b"}, "", "");
    EXPECT_EQ(shell.currentKind(), "loading");
    settle();
    EXPECT_EQ(shell.nextLevels, 1);
    EXPECT_EQ(shell.gcCycles, 1);
    EXPECT_EQ(shell.currentKind(), "none");
    EXPECT_EQ(player->level(), 3);
    const auto sent = nlohmann::json::parse(answers.lastBody);
    EXPECT_EQ(sent["level"], "3");
    EXPECT_EQ(sent["achievements"], "a,b");
    EXPECT_TRUE(sent["status"].is_null());
    // The day's record was made by the check that follows the upload.
    EXPECT_TRUE(DataBaseManager::load("SESSION", "MIAX2345", nullptr).isRecord());
}

TEST_F(ProgressTest, AnUploadAfterTheDaysTimeEndsThePlayInstead) {
    // The session began 901 seconds ago, one second more than 15 minutes. As the clock stands at
    // noon UTC, that start still falls on the same UTC day.
    DataBaseManager::save(
        "SESSION", "MIAX2345",
        rt::Value::record({{"date", rt::DateTime{rt::Clock::now().ms - 901'000}}, {"startLevel", 2}}));
    answers.answer(R"({"success":true,"level":3,"score":450})");
    ServerHelper::instance().sendData("MIAX2345", 3, 450, std::nullopt, "", "COMPLETE");
    settle();
    // The upload was accepted, yet the used-up time decides what follows: the play ends and no
    // next level is started.
    EXPECT_EQ(shell.nextLevels, 0);
    EXPECT_TRUE(shell.finished);
    EXPECT_EQ(shell.currentKind(), "expire");
    EXPECT_EQ(nlohmann::json::parse(answers.lastBody)["status"], "COMPLETE");
}

TEST_F(ProgressTest, ARefusedUploadStillOverwritesLevelAndScore) {
    // The level and score differ both from the player's own and from those sent, so the checks
    // below show that they come from the refusal.
    answers.answer(R"({"success":false,"errorMessage":"Level out of range.","level":9,"score":12})");
    ServerHelper::instance().sendData("MIAX2345", 3, 450, std::nullopt, "", "");
    settle();
    EXPECT_EQ(player->level(), 9);
    EXPECT_EQ(player->score(), 12);
    ASSERT_EQ(shell.currentKind(), "ok");
    EXPECT_EQ(shell.current->text, "Level out of range.");
    EXPECT_EQ(shell.nextLevels, 0);
    // Stands for the player closing the message, after which the one scene change recorded is the
    // one to SCENE_ACTIVATE.
    shell.pressOk();
    EXPECT_EQ(shell.scenes, std::vector<int>{ShellScreens::SCENE_ACTIVATE});
}

TEST_F(ProgressTest, AFailedUploadCanBeResent) {
    ServerHelper::instance().resendData();  // nothing remembered yet
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_EQ(rt::HttpClient::shared().pending(), 0u);

    useService("http://127.0.0.1:" + std::to_string(tp::testing::closedPort()));
    ServerHelper::instance().sendData("MIAX2345", 3, 450.5, std::nullopt, "notes", "");
    settle();
    // A failed upload gets a popup kind of its own, not the plain error one used for sign-ins.
    ASSERT_EQ(shell.currentKind(), "senddata");
    EXPECT_EQ(shell.current->text,
              "Unable to communicate with the server. Please check your internet connection and try again.");
    // Without an answer the player keeps the old level, although level 3 was sent.
    EXPECT_EQ(player->level(), 2);

    // The resend goes to the new URL, so the address is taken from the settings at that time and
    // not remembered with the upload.
    useService(answers.url());
    answers.answer(R"({"success":true,"level":3,"score":450.5})");
    ServerHelper::instance().resendData();
    settle();
    EXPECT_EQ(shell.nextLevels, 1);
    const auto sent = nlohmann::json::parse(answers.lastBody);
    // The resend takes no arguments, so the score, the notes and the absent achievements must come
    // from the remembered upload.
    EXPECT_EQ(sent["score"], "450.5");
    EXPECT_EQ(sent["data"], "notes");
    EXPECT_TRUE(sent["achievements"].is_null());
}

TEST_F(ProgressTest, AnUnreadableAnswerShowsTheUnknownError) {
    answers.answer("not json");
    ServerHelper::instance().sendData("MIAX2345", 3, 450, std::nullopt, "", "");
    settle();
    // The server did answer, so this is the plain error popup and not the one for a failed upload.
    ASSERT_EQ(shell.currentKind(), "error");
    EXPECT_EQ(shell.current->text, "An unknown error has coccured");
    EXPECT_EQ(player->level(), 2);
}
