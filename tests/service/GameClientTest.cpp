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
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"

using namespace tp::testing;

namespace {

class GameClientTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        code = addPlayer(db, "Ivy Example", "2018-09-09", 4);
        proc = std::make_unique<ServiceProcess>(db, GetParam() ? "new" : "old");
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) client.poll(20);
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
        if (GetParam())
            client.postJson(proc->url("/api/game/log/create"), session.exportToJson().dump(), done);
        else
            client.postForm(proc->url("/api.php"),
                            {{"action", "storedata"}, {"data", "<udid>no_longer_used</udid>" + session.exportToXML()}},
                            done);
        pump([&] { return response.has_value(); });
        if (GetParam()) {
            const auto body = nlohmann::json::parse(response->body, nullptr, false);
            return body.is_object() && body["success"] == true;
        }
        return response->body.find("<data><success>1</success>") != std::string::npos;
    }

    void playRound(platform::Session& s, const std::string& animal, bool leftRight, bool rightRight) {
        s.present("L", "L5_1200ms_noise_" + animal + "*", 0.5);
        s.present("R", "L5_1200ms_name_" + animal + "*", 0.5);
        rt::Clock::advance(2500);
        s.respond("L", animal + "*", leftRight);
        s.respond("R", animal + "*", rightRight);
        rt::Clock::advance(1500);
    }

    TempDir dir;
    std::string db = dir.file("service.sqlite");
    std::string code;
    std::unique_ptr<ServiceProcess> proc;
    rt::HttpClient client;
};

TEST_P(GameClientTest, theGameSignsInUploadsProgressAndItsLog) {
    // The check has no callbacks: its answer has come when nothing is pending.
    platform::ServerConnection::create({}, {}, client)->apiCheck();
    pump([&] { return client.pending() == 0; });
    ASSERT_EQ(platform::ServerConnection::usingNewApi, GetParam());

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
        if (GetParam()) session.markDataAsSent();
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

INSTANTIATE_TEST_SUITE_P(Generations, GameClientTest, ::testing::Values(false, true),
                         [](const auto& testParam) { return testParam.param ? "newer" : "older"; });

}  // namespace
