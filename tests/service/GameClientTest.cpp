// The game's own service client and training-log model against the real service binary:
// what the game sends is what the service takes, in both generations.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

#include "platform/analytics/Session.h"
#include "platform/server/ServerConnection.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Settings.h"
#include "runtime/net/HttpClient.h"
#include "service/ClinicCsv.h"
#include "service/ClinicFigures.h"
#include "service/ClinicRecords.h"
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

// The newer generation or the older, on each engine.
class GameClientTest : public ::testing::TestWithParam<std::tuple<bool, service::Engine>> {
protected:
    static bool newer() { return std::get<0>(GetParam()); }

    void SetUp() override {
        TP_NEED_DATABASE(database);
        code = addPlayer(db, "Ivy Example", "2018-09-09", 4);
        proc = std::make_unique<ServiceProcess>(db, newer() ? "new" : "old");
        rt::Settings settings;
        settings.serviceUrl = proc->url("");
        rt::Settings::setCurrent(settings);
        platform::ServerConnection::usingNewApi = false;
        rt::Clock::useVirtual(0, rt::DateTime{JAN_1});
    }
    void TearDown() override {
        rt::Clock::useReal();
        platform::ServerConnection::usingNewApi = false;
    }

    // Runs the client until `done` holds, as the frame loop would.
    template <typename Done>
    void pump(Done done) {
        // Measured on the steady clock because rt::Clock is virtual here and moves only when
        // advanced, so a deadline taken from it would never come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) client.poll(20);
        // Asks once more, to tell a loop that ended in success from one that ran into the
        // deadline.
        ASSERT_TRUE(done());
    }

    std::optional<platform::ServerResponse> exchange(const std::function<void(platform::ServerConnection&)>& start) {
        bool finished = false, failed = false;
        std::optional<platform::ServerResponse> answer;
        auto connection = platform::ServerConnection::create(
            [&](const std::optional<platform::ServerResponse>& r) {
                answer = r;
                finished = true;
            },
            [&] {
                failed = true;
                finished = true;
            },
            client);
        start(*connection);
        pump([&] { return finished; });
        EXPECT_FALSE(failed);
        return answer;
    }

    // One upload of the session in the form the generation uses; true when accepted.
    bool upload(const platform::Session& session) {
        std::optional<rt::HttpClient::Response> response;
        auto done = [&](const rt::HttpClient::Response& r) { response = r; };
        if (newer())
            client.postJson(proc->url("/api/game/log/create"), session.exportToJson().dump(), done);
        else
            client.postForm(proc->url("/api.php"),
                            {{"action", "storedata"}, {"data", "<udid>no_longer_used</udid>" + session.exportToXML()}},
                            done);
        pump([&] { return response.has_value(); });
        if (newer()) {
            const auto body = nlohmann::json::parse(response->body, nullptr, false);
            return body.is_object() && body["success"] == true;
        }
        return response->body.find("<data><success>1</success>") != std::string::npos;
    }

    // Both ears are presented at the same instant and answered 2500 later; another 1500 passes
    // before the next round. Rounds thus start 4000 apart, and each has its own times.
    void playRound(platform::Session& s, const std::string& animal, bool leftRight, bool rightRight) {
        s.present("L", "L5_1200ms_noise_" + animal + "*", 0.5);
        s.present("R", "L5_1200ms_name_" + animal + "*", 0.5);
        rt::Clock::advance(2500);
        s.respond("L", animal + "*", leftRight);
        s.respond("R", animal + "*", rightRight);
        rt::Clock::advance(1500);
    }

    TempDir dir;
    TestDatabase database{std::get<1>(GetParam())};
    std::string db = database.location();
    std::string code;
    std::unique_ptr<ServiceProcess> proc;
    rt::HttpClient client;
};

TEST_P(GameClientTest, theGameSignsInUploadsProgressAndItsLog) {
    // The check has no callbacks: its answer has come when nothing is pending.
    platform::ServerConnection::create({}, {}, client)->apiCheck();
    pump([&] { return client.pending() == 0; });
    ASSERT_EQ(platform::ServerConnection::usingNewApi, newer());

    auto signIn = exchange([&](platform::ServerConnection& c) { c.sendCode(code, "towerPals"); });
    ASSERT_TRUE(signIn);
    EXPECT_TRUE(signIn->isSuccess());
    EXPECT_EQ(signIn->playerName, "Ivy Example");
    EXPECT_EQ(signIn->playerDOB, "2018-09-09");
    EXPECT_EQ(signIn->level, 4);
    EXPECT_GT(signIn->playerAgeDays, 2000);

    platform::ServerProgressData progress;
    progress.level = 5;
    progress.score = 1234;
    auto saved = exchange([&](platform::ServerConnection& c) { c.sendData(code, progress, ""); });
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isSuccess());
    EXPECT_EQ(saved->level, 5);
    EXPECT_EQ(saved->score, 1234);

    // The log as the game keeps it: uploaded after every round, whole (older) or only what
    // is new (newer, which marks what went).
    platform::Session session(code);
    session.startGame("towerPals", "L");
    session.startGame("towerPals", "R");
    const char* animals[] = {"cow", "cat", "dog", "owl", "pig"};
    for (int round = 0; round < 5; ++round) {
        playRound(session, animals[round], round != 1, round % 2 == 0);
        ASSERT_TRUE(upload(session)) << "round " << round;
        if (newer()) session.markDataAsSent();
    }
    session.score("L", 80);
    session.score("R", 60);
    session.stopGame("L");
    session.stopGame("R");
    ASSERT_TRUE(upload(session));
    ASSERT_TRUE(upload(session));

    expectEarTotals(db, code, 5, 4, 5, 3);
    service::Store store(db);
    const auto report = store.report(code);
    ASSERT_EQ(report->byLevel.size(), 2u);
    EXPECT_EQ(report->byLevel[0].heading, "5");
    EXPECT_EQ(report->sessions, 1u);
}

TEST_P(GameClientTest, aSoundTheChildsOwnWrongPickCutShortIsAWrongAnswerAndOneCutOtherwiseIsNotHeard) {
    // One round of the game's log: both ears told what they heard of 1200 ms noises.
    auto round = [&](platform::Session& s, const std::string& animal, platform::Heard heard, bool leftRight,
                     bool rightRight) {
        heard.soundMs = 1200;
        heard.led = true;
        s.present("L", "L5_1200ms__" + animal + "*", 0.5);
        s.present("R", "L5_1200ms__" + animal + "*", 0.5);
        s.hear("L", heard);
        heard.led = false;
        s.hear("R", heard);
        rt::Clock::advance(2500);
        s.respond("L", animal, leftRight);
        s.respond("R", animal, rightRight);
        rt::Clock::advance(1500);
    };
    platform::Heard whole, cut, interrupted;
    whole.playedMs = 1200;
    cut.playedMs = 400;
    cut.cutByPick = true;
    interrupted.playedMs = 300;

    platform::Session today(code);
    today.startGame("towerPals", "L");
    today.startGame("towerPals", "R");
    round(today, "cow", whole, true, true);
    round(today, "cat", cut, false, false);         // tapped early, and wrong
    round(today, "dog", interrupted, true, false);  // stopped by something else: a right answer unheard
    today.stopGame("L");
    today.stopGame("R");
    ASSERT_TRUE(upload(today));

    // The next day's log as a build before the cut was told kept it: the same early wrong
    // pick, without the field, reads as a sound cut by nothing known.
    platform::Session before(code);
    before.startGame("towerPals", "L");
    before.startGame("towerPals", "R");
    rt::Clock::advance(DAY_MS);
    round(before, "owl", cut, false, false);
    before.stopGame("L");
    before.stopGame("R");
    rt::Value stored = before.exportToObject();
    for (std::size_t g = 0; g < 2; ++g)
        ASSERT_TRUE(stored.get("games").at(g).get("events").at(0).asRecord().erase("cutByPick"));
    ASSERT_TRUE(upload(*platform::Session::createFromObject(stored)));

    // Newer: of four trials per ear the cut one counts, wrong, and the two others cut short
    // do not: 1 of 2 on each ear, where leaving the early pick out made the left 1 of 1.
    // Older: nothing heard is carried, every trial counts.
    const bool newer = GameClientTest::newer();
    service::Store store(db);
    const auto report = store.report(code);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->totals.size(), 2u);
    for (const auto& ear : report->totals) {
        SCOPED_TRACE(ear.ear);
        EXPECT_EQ(ear.presentations, 4);
        EXPECT_EQ(ear.notHeard, newer ? 2 : 0);
        EXPECT_EQ(ear.cutByPick, newer ? 1 : 0);
        EXPECT_EQ(ear.correct, newer ? 1 : ear.ear == "L" ? 2 : 1);
    }

    service::ClinicRecords records(db);
    service::Clinician admin;
    admin.admin = true;
    const auto player = records.player(admin, code);
    ASSERT_TRUE(player);
    auto events = records.events(player->id);
    const service::ClinicFigures f = service::ClinicFigures::of(events);
    EXPECT_EQ(f.total.left.percent(), 50.0);
    EXPECT_EQ(f.total.right.percent(), newer ? 50.0 : 25.0);
    EXPECT_EQ(f.total.left.heard(), newer ? 2 : 4);
    EXPECT_EQ(f.total.left.cutByPick, newer ? 1 : 0);
    EXPECT_EQ(f.total.right.notHeard, newer ? 2 : 0);

    // The events table: heard_in_full, sound_ms and cut_by_pick close each row.
    std::vector<std::string> tails;
    records.eachEvent(player->id, [&](const service::LoggedEvent& e) {
        if (e.ear != "L") return;
        std::string row;
        service::ClinicCsv::add(row, *player, e);
        tails.push_back(row.substr(row.rfind(",", row.rfind(",", row.rfind(",") - 1) - 1) + 1));
    });
    const std::vector<std::string> expected =
        newer ? std::vector<std::string>{"1,1200.0,0\r\n", "1,1200.0,1\r\n", "0,1200.0,0\r\n", "0,1200.0,0\r\n"}
              : std::vector<std::string>(4, "1,,0\r\n");
    EXPECT_EQ(tails, expected);
}

INSTANTIATE_TEST_SUITE_P(Generations, GameClientTest,
                         ::testing::Combine(::testing::Values(false, true), storeEngines()), [](const auto& testParam) {
                             return std::string(std::get<0>(testParam.param) ? "newer" : "older") +
                                    (std::get<1>(testParam.param) == service::Engine::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
