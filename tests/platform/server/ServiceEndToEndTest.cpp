// ServerConnection against the real towerpals-service, in both generations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "platform/server/ServerConnection.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "testing/LoopbackServer.h"
#include "testing/ServiceHarness.h"

using platform::ServerConnection;
using platform::ServerResponse;

namespace {

// Runs one scenario twice, against an old and a new service process: detect the generation, sign
// in, report progress, then try an unknown code. Each request fills its own Exchange through
// callbacks that start wires up, and finish polls the client until one has fired. The detected
// generation lives in a static flag, so the check must complete before it is read.
struct Exchange {
    int answers = 0;
    int failures = 0;
    std::optional<ServerResponse> response;
};

// The callbacks hold e by reference, so it must outlive the request.
std::shared_ptr<ServerConnection> start(rt::HttpClient& client, Exchange& e) {
    return ServerConnection::create(
        [&e](const std::optional<ServerResponse>& r) {
            ++e.answers;
            e.response = r;
        },
        [&e] { ++e.failures; }, client);
}

void finish(rt::HttpClient& client, Exchange& e) {
    ASSERT_TRUE(tp::testing::pollUntil(
        client, [&] { return e.answers + e.failures > 0; }, 15000));
    // A refusal by the service still counts as an answer; only the failure callback fails here.
    ASSERT_EQ(e.failures, 0);
    ASSERT_TRUE(e.response.has_value());
}

}  // namespace

TEST(ServiceEndToEnd, SignInAndProgressInBothGenerations) {
    rt::Trace::setQuiet(true);
    for (const char* api : {"old", "new"}) {
        SCOPED_TRACE(api);
        // A fresh database per pass keeps level 4, reported in the first, from reaching the
        // second.
        tp::testing::TempDir dir;
        const std::string db = dir.file("service.sqlite");
        const std::string code = tp::testing::addPlayer(db, "Mia Example", "2019-05-02", 3);
        tp::testing::ServiceProcess service(db, api);
        rt::Settings settings = rt::Settings::current();
        settings.serviceUrl = "http://127.0.0.1:" + std::to_string(service.port());
        rt::Settings::setCurrent(settings);
        ServerConnection::usingNewApi = false;
        rt::HttpClient client;

        // With empty callbacks there is no Exchange to watch, so completion is read from the
        // client's pending count.
        ServerConnection::create({}, {}, client)->apiCheck();
        ASSERT_TRUE(tp::testing::pollUntil(
            client, [&] { return client.pending() == 0; }, 15000));
        EXPECT_EQ(ServerConnection::usingNewApi, std::string(api) == "new");

        Exchange signIn;
        start(client, signIn)->sendCode(code, "towerPals");
        finish(client, signIn);
        EXPECT_TRUE(signIn.response->isSuccess());
        EXPECT_EQ(signIn.response->code, code);
        EXPECT_EQ(signIn.response->playerName, "Mia Example");
        ASSERT_TRUE(signIn.response->playerDOB.has_value());
        // Compares just the ten characters of the date, ignoring whatever follows.
        EXPECT_EQ(signIn.response->playerDOB->substr(0, 10), "2019-05-02");
        EXPECT_GT(signIn.response->playerAgeDays, 365);
        EXPECT_EQ(signIn.response->level, 3);

        Exchange progress;
        start(client, progress)->sendData(code, {4, 250.5, "", ""}, "");
        finish(client, progress);
        EXPECT_TRUE(progress.response->isSuccess()) << progress.response->errorMessage.value_or("");
        EXPECT_EQ(progress.response->level, 4);

        Exchange refused;
        start(client, refused)->sendCode("ZZZZ2222", "towerPals");
        finish(client, refused);
        EXPECT_FALSE(refused.response->isSuccess());
        EXPECT_FALSE(refused.response->errorMessage.value_or("").empty());
        // The flag is static and would otherwise carry over into later tests.
        ServerConnection::usingNewApi = false;
    }
    rt::Trace::setQuiet(false);
}
