// Sign-in, progress and the API check through the real service binary, in both generations.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "service/CivilDate.h"
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using nlohmann::json;

namespace {

// Drives sign-in and progress through a running service in both protocols: form or JSON posts
// answered in JSON, and AMF remote calls answered with a record. The fixture adds a player at
// level 3, and its helpers each send one request, expect status 200 and return the decoded reply.
// A refusal is therefore read from the body, not from the HTTP status. Where a reply cannot prove
// what was kept, the tests open a Store on the same database file. The API check needs differently
// started services, so it runs its own.
const char* const FORM = "application/x-www-form-urlencoded";
const char* const AMF = "application/x-amf";
// The same text seeds the player, is expected back in the replies and is searched for in the
// trace.
const char* const DOB = "2019-05-02";

// Counts whole UTC days, as the floor drops the time of day. On 2019-05-12 the result would be 10,
// at any hour. It is worked out from the clock because a fixed number would be wrong the next day.
long expectedAgeDays() {
    const long today = static_cast<long>(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count());
    return today - service::CivilDate::parse(DOB)->daysSinceEpoch();
}

class SignInProgressTest : public ::testing::TestWithParam<service::Engine> {
protected:
    void SetUp() override {
        TP_NEED_DATABASE(database);
        code = addPlayer(db, "Mia Example", DOB, 3);
        proc = std::make_unique<ServiceProcess>(db, "old", std::vector<std::string>{"--access-log"});
    }

    // Also used for refusals, which come with status 200 as well. A body that is not JSON makes
    // parse throw and ends the test.
    json authenticate(const std::string& body) {
        const auto r = httpPost(proc->url("/api/game/authenticate"), FORM, body);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_NE(r.contentType.find("application/json"), std::string::npos);
        return json::parse(r.body);
    }

    json newProgress(const json& body) {
        const auto r = httpPost(proc->url("/api/game/level/create"), "application/json", body.dump());
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body);
    }

    AmfReply call(const std::string& method, const std::vector<rt::Value>& args) {
        const auto r = httpPost(proc->url("/api/index.php"), AMF, amfRequest("ZorevodazAvurOvazadu/" + method, args));
        EXPECT_EQ(r.status, 200) << r.body;
        return amfReply(r.body);
    }

    TempDir dir;
    TestDatabase database{GetParam()};
    std::string db = database.location();
    std::string code;
    std::unique_ptr<ServiceProcess> proc;
};

TEST_P(SignInProgressTest, newerSignInAnswersThePlayerAndRefusesOthersWithAMessage) {
    const json ok = authenticate("code=" + code + "&applicationCode=towerPals");
    EXPECT_EQ(ok["success"], true);
    EXPECT_TRUE(ok["success"].is_boolean());
    EXPECT_EQ(ok["code"], code);
    EXPECT_EQ(ok["playerName"], "Mia Example");
    EXPECT_EQ(ok["playerDob"], DOB);
    EXPECT_FALSE(ok.contains("playerDOB"));
    EXPECT_EQ(ok["playerAgeDays"], expectedAgeDays());
    EXPECT_EQ(ok["level"], 3);
    EXPECT_EQ(ok["score"], 0);

    // Typed in small letters, the code still signs in, and the answer gives it as stored.
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(authenticate("code=" + lower + "&applicationCode=towerPals")["code"], code);

    const struct {
        std::string body;
        std::string message;
    } refusals[] = {
        {"code=ZZZZ2222&applicationCode=towerPals", "The code is incorrect. Please check the code and try again."},
        {"code=AB12+CD3&applicationCode=towerPals", "The code is incorrect. Please check the code and try again."},
        {"code=" + code + "&applicationCode=otherGame", "This code cannot be used with this game."},
    };
    for (const auto& r : refusals) {
        const json answer = authenticate(r.body);
        EXPECT_EQ(answer["success"], false) << r.body;
        EXPECT_EQ(answer["errorMessage"], r.message) << r.body;
        EXPECT_FALSE(answer.contains("playerName")) << r.body;
    }
}

TEST_P(SignInProgressTest, olderSignInIsARemoteCallAnsweringARecord) {
    const AmfReply ok = call("sendCode", {code, "towerPals"});
    ASSERT_TRUE(ok.error.empty()) << ok.error;
    EXPECT_EQ(ok.targetUri, "/1/onResult");
    ASSERT_TRUE(ok.body.isRecord());
    EXPECT_TRUE(ok.body.get("success").toBoolean());
    EXPECT_EQ(ok.body.get("success").toText(), "true");
    EXPECT_EQ(ok.body.get("code").toText(), code);
    EXPECT_EQ(ok.body.get("playerName").toText(), "Mia Example");
    EXPECT_EQ(ok.body.get("playerDOB").toText(), DOB);
    EXPECT_FALSE(ok.body.has("playerDob"));
    EXPECT_EQ(ok.body.get("playerAgeDays").toNumber(), static_cast<double>(expectedAgeDays()));
    EXPECT_EQ(ok.body.get("level").toNumber(), 3);

    const AmfReply unknown = call("sendCode", {"ZZZZ2222", "towerPals"});
    EXPECT_EQ(unknown.targetUri, "/1/onResult");
    EXPECT_EQ(unknown.body.get("success").toText(), "false");
    EXPECT_EQ(unknown.body.get("errorMessage").toText(), "The code is incorrect. Please check the code and try again.");
}

TEST_P(SignInProgressTest, newerProgressKeepsTheHighestLevelAndRecordsCompletion) {
    json body = {{"code", code},     {"level", "7"}, {"score", "1250.5"}, {"data", nullptr}, {"achievements", nullptr},
                 {"status", nullptr}};
    json answer = newProgress(body);
    EXPECT_EQ(answer["success"], true);
    EXPECT_EQ(answer["level"], 7);
    EXPECT_EQ(answer["score"], 1250.5);
    EXPECT_EQ(answer["playerDob"], DOB);

    // A lower level (a replay) leaves the highest completed; the score is the latest.
    body["level"] = "5";
    body["score"] = "1400";
    body["status"] = "COMPLETE";
    answer = newProgress(body);
    EXPECT_EQ(answer["level"], 7);
    EXPECT_EQ(answer["score"], 1400);

    EXPECT_EQ(authenticate("code=" + code + "&applicationCode=towerPals")["level"], 7);
    service::Store store(db);
    const auto player = store.findPlayer(code);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->completed);
    EXPECT_EQ(store.report(code)->progressUploads, 2u);

    body["code"] = "ZZZZ2222";
    answer = newProgress(body);
    EXPECT_EQ(answer["success"], false);
    EXPECT_EQ(answer["errorMessage"], "The code is incorrect. Please check the code and try again.");
}

TEST_P(SignInProgressTest, olderProgressStoresLevelScoreAndStatus) {
    AmfReply r = call("sendData", {code, 4, 300, "", "", ""});
    EXPECT_EQ(r.targetUri, "/1/onResult");
    EXPECT_EQ(r.body.get("success").toText(), "true");
    EXPECT_EQ(r.body.get("level").toNumber(), 4);
    EXPECT_EQ(r.body.get("score").toNumber(), 300);
    EXPECT_EQ(r.body.get("playerDOB").toText(), DOB);

    r = call("sendData", {code, 45, 9000, "gold,silver", "notes", "COMPLETE"});
    EXPECT_EQ(r.body.get("level").toNumber(), 45);
    EXPECT_EQ(r.body.get("achievements").toText(), "gold,silver");
    service::Store store(db);
    EXPECT_TRUE(store.findPlayer(code)->completed);

    r = call("sendData", {"ZZZZ2222", 4, 300, "", "", ""});
    EXPECT_EQ(r.body.get("success").toText(), "false");
}

TEST_P(SignInProgressTest, badRemoteCallsGetFaultsOrRefusals) {
    const struct {
        const char* method;
        std::vector<rt::Value> args;
        const char* target;
    } cases[] = {
        {"sendCode", {code}, "/1/onStatus"},
        {"sendCode", {1234, "towerPals"}, "/1/onStatus"},
        {"sendData", {code, "4", 300, "", "", ""}, "/1/onStatus"},
        {"sendData", {code, 4, 300, "", ""}, "/1/onStatus"},
        {"deletePlayer", {code}, "/1/onStatus"},
        // Well-formed calls with values out of range are refusals, not faults.
        {"sendData", {code, 4.5, 300, "", "", ""}, "/1/onResult"},
        {"sendData", {code, 99999, 300, "", "", ""}, "/1/onResult"},
    };
    for (const auto& c : cases) {
        const AmfReply r = call(c.method, c.args);
        EXPECT_EQ(r.targetUri, c.target) << c.method << " with " << c.args.size() << " arguments";
        if (r.targetUri == "/1/onResult") {
            EXPECT_EQ(r.body.get("success").toText(), "false");
        }
    }
    // The level did not move through any of them.
    service::Store store(db);
    EXPECT_EQ(store.findPlayer(code)->level, 3);
    EXPECT_EQ(store.report(code)->progressUploads, 0u);
}

TEST_P(SignInProgressTest, tracesShowCodesMaskedAndNoNames) {
    authenticate("code=" + code + "&applicationCode=towerPals");
    newProgress({{"code", code}, {"level", "4"}, {"score", "10"}});
    // The status is the client's own text: it could carry a name, or forge trace lines.
    newProgress({{"code", code}, {"level", "4"}, {"score", "10"}, {"status", "Mia\nService: forged"}});
    call("sendCode", {code, "towerPals"});
    // A path of the client's own making is not repeated either.
    httpGet(proc->url("/players/" + code + "/Mia"));
    ASSERT_EQ(proc->stop(), 0);
    const std::string trace = proc->errors();
    EXPECT_NE(trace.find(code.substr(0, 2) + "******"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(code), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Mia"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(DOB), std::string::npos) << trace;
    EXPECT_EQ(trace.find("\nService: forged"), std::string::npos) << trace;
}

class ApiCheckTest : public ::testing::TestWithParam<service::Engine> {};

TEST_P(ApiCheckTest, answersFoundOnlyWhenTheOlderGenerationIsAnnounced) {
    const struct {
        const char* api;
        long status;
    } cases[] = {{"old", 200}, {"new", 404}};
    for (const auto& c : cases) {
        TestDatabase database(GetParam());
        TP_NEED_DATABASE(database);
        ServiceProcess proc(database.location(), c.api);
        EXPECT_EQ(httpGet(proc.url("/api/index.php/ZorevodazAvurOvazadu/apiCheck")).status, c.status) << c.api;
        // Both generations are served whatever the check announces.
        const auto r = httpPost(proc.url("/api/game/authenticate"), FORM, "code=ZZZZ2222&applicationCode=towerPals");
        EXPECT_EQ(r.status, 200) << c.api;
        EXPECT_EQ(proc.stop(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SignInProgressTest, storeEngines(), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, ApiCheckTest, storeEngines(), engineName);

}  // namespace
