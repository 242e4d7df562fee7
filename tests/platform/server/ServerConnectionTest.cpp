/*
 * Drives ServerConnection against an HTTP server on the loopback interface and checks both what it
 * sends and the single outcome it reports. A test sets the answer fields of the fake service,
 * picks the older or newer interface through the static usingNewApi flag, starts an exchange and
 * polls the HttpClient until a callback has counted an answer or a failure. The service URL in the
 * settings and the flag are shared static state: building the fake service points the URL at its
 * own port and clears the flag, so the newer interface has to be chosen after that. The reading
 * rules are tested without a server, by calling parse and parseJson directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/server/ServerConnection.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/net/Amf0.h"
#include "runtime/net/Json.h"
#include "testing/LoopbackServer.h"

using platform::ServerConnection;
using platform::ServerProgressData;
using platform::ServerResponse;
using rt::Amf0;
using rt::Value;
using tp::testing::LoopbackServer;
using tp::testing::pollUntil;

namespace {

// The service's two generations on one loopback server. What the handlers answer is set by
// the test; what they received is kept for it to check.
class FakeService {
public:
    // The handlers capture this, so the object has to stay where it was built for as long as the
    // server runs.
    FakeService() {
        auto& s = _server.server();
        // This route neither takes the lock nor raises the request count; a test sees its effect
        // in usingNewApi.
        s.Get("/api/index.php/ZorevodazAvurOvazadu/apiCheck", [this](const httplib::Request&, httplib::Response& res) {
            res.status = apiCheckStatus;
            res.set_content("{}", "application/json");
        });
        s.Post("/api/index.php", [this](const httplib::Request& req, httplib::Response& res) {
            const Amf0::DecodedPacket in = Amf0::decodePacket(req.body);
            std::lock_guard<std::mutex> lock(_mutex);
            ++requests;
            // A call must arrive as exactly one message in a packet. Anything else is answered
            // with 400 and leaves the remembered target and arguments as they were, though it has
            // already been counted.
            if (!in.ok() || in.packet.messages.size() != 1) {
                res.status = 400;
                return;
            }
            const Amf0::Message& m = in.packet.messages[0];
            remoteTarget = m.targetUri;
            remoteArgs = m.body;
            // Raw bytes go out as they are and win over remoteFault and remoteAnswer, so a test
            // can send a packet that is not well formed.
            if (!rawRemotingAnswer.empty()) {
                res.set_content(rawRemotingAnswer, "application/x-amf");
                return;
            }
            Amf0::Packet out;
            // Remoting addresses an answer by the response URI of its call: a call with the URI /1
            // is answered at /1/onResult, or at /1/onStatus for a fault.
            out.messages.push_back({m.responseUri + (remoteFault ? "/onStatus" : "/onResult"), "null", remoteAnswer});
            res.set_content(Amf0::encodePacket(out), "application/x-amf");
        });
        // Both newer routes share this handler, so the fields below describe the last request to
        // either of them.
        auto json = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(_mutex);
            ++requests;
            contentType = req.get_header_value("Content-Type");
            // httplib fills the parameters from a form body as well as from the address. With a
            // JSON body both values come out empty, and jsonBody is the one to look at.
            formCode = req.get_param_value("code");
            formApplicationCode = req.get_param_value("applicationCode");
            jsonBody = req.body;
            res.status = jsonStatus;
            res.set_content(jsonAnswer, "application/json");
        };
        s.Post("/api/game/authenticate", json);
        s.Post("/api/game/level/create", json);

        rt::Settings settings = rt::Settings::current();
        settings.serviceUrl = _server.url("/");  // a trailing slash must not double up
        rt::Settings::setCurrent(settings);
        // A test that wants the newer interface has to set the flag after constructing the
        // service, or this line undoes it.
        ServerConnection::usingNewApi = false;
    }

    // Tests write these fields without the lock, so they must do it before the request goes out.
    int apiCheckStatus = 200;
    Value remoteAnswer;
    bool remoteFault = false;
    std::string rawRemotingAnswer;
    int jsonStatus = 200;
    std::string jsonAnswer = "{}";

    // Filled by the handlers under the lock and read by the tests once the exchange has reported.
    std::string remoteTarget, contentType, formCode, formApplicationCode, jsonBody;
    Value remoteArgs;
    // Counts remoting and JSON requests, including remoting requests turned away with 400, but not
    // the apiCheck route.
    int requests = 0;

private:
    std::mutex _mutex;
    // Declared last so that it is destroyed first, before the mutex and the fields its handlers
    // use.
    LoopbackServer _server;
};

// What one exchange reported.
struct Outcome {
    // Answers and failures are counted rather than flagged, so that a second report shows up.
    int answers = 0;
    int failures = 0;
    // Stays empty when the answer callback ran without a readable response, so answers == 1 with
    // no response here is an outcome of its own.
    std::optional<ServerResponse> response;

    // The callbacks hold a plain pointer to this Outcome. It must not be moved or destroyed while
    // the exchange can still report.
    std::shared_ptr<ServerConnection> connection(rt::HttpClient& client) {
        return ServerConnection::create(
            [this](const std::optional<ServerResponse>& r) {
                ++answers;
                response = r;
            },
            [this] { ++failures; }, client);
    }
    bool reported() const { return answers + failures > 0; }
};

void settle(rt::HttpClient& client, Outcome& o) {
    // The client is driven by polling, so nothing arrives unless it is polled here. A failed
    // ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(pollUntil(client, [&] { return o.reported(); }));
    // Nothing more may follow.
    for (int k = 0; k < 5; ++k) client.poll(5);
    // The sum catches a repeated callback as well as an answer followed by a failure.
    EXPECT_EQ(o.answers + o.failures, 1);
}

// Clears the flag after each test so that a choice of the newer interface does not leak into the
// next. The service URL is not put back: a test that sends sets its own, mostly by constructing a
// FakeService.
class Quiet : public ::testing::Test {
protected:
    void SetUp() override { rt::Trace::setQuiet(true); }
    void TearDown() override {
        rt::Trace::setQuiet(false);
        ServerConnection::usingNewApi = false;
    }
};

using ServerConnectionTest = Quiet;

}  // namespace

TEST_F(ServerConnectionTest, ApiCheckSwitchesOnlyOn404And503) {
    struct Case {
        int status;  // 0: nobody answers
        bool newApi;
    };
    // Of the statuses tried, 404 and 503 switch to the newer interface. Another server error, here
    // 500, or no connection at all leaves the older one in use.
    const Case cases[] = {{200, false}, {500, false}, {0, false}, {404, true}, {503, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A new service for each case also clears the flag, so no case sees the result of the one
        // before.
        FakeService service;
        service.apiCheckStatus = c.status;
        // Has to come after the service is built, because its constructor has just written its own
        // URL. Nobody listens on the closed port, so the check ends without any HTTP status.
        if (c.status == 0) {
            rt::Settings settings = rt::Settings::current();
            settings.serviceUrl = "http://127.0.0.1:" + std::to_string(tp::testing::closedPort());
            rt::Settings::setCurrent(settings);
        }
        std::vector<std::string> lines;
        // The sink refers to lines, which lives for one round only, so it has to be removed before
        // the round ends.
        const rt::Trace::Sink sink = [&](const std::string& line) { lines.push_back(line); };
        rt::Trace::addSink(sink);
        rt::HttpClient client;
        // The check reports through the flag, so it gets empty callbacks. The pointer is dropped
        // at once and the check still completes, so the exchange does not depend on its caller to
        // stay alive.
        ServerConnection::create({}, {}, client)->apiCheck();
        // With no callback to wait for, the end shows in the client having no pending request.
        ASSERT_TRUE(pollUntil(client, [&] { return client.pending() == 0; }));
        rt::Trace::removeSink(sink);
        EXPECT_EQ(ServerConnection::usingNewApi, c.newApi);
        // The trace line is expected only where the server gave a status.
        if (c.status != 0) {
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                std::string("Now using new API? ") + (c.newApi ? "true" : "false")),
                      lines.end());
        }
    }

    // Once switched, a later check answered 200 does not switch back.
    FakeService service;
    // Set after the constructor has cleared it; apiCheckStatus keeps its default of 200.
    ServerConnection::usingNewApi = true;
    rt::HttpClient client;
    ServerConnection::create({}, {}, client)->apiCheck();
    ASSERT_TRUE(pollUntil(client, [&] { return client.pending() == 0; }));
    EXPECT_TRUE(ServerConnection::usingNewApi);
}

TEST_F(ServerConnectionTest, ReadingAnAnswer) {
    const double nan = std::nan("");
    const std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        Value answer;
        bool newApi;
        bool success;
        std::optional<std::string> dob;
        std::int32_t level;
        double score;  // NaN: expect NaN
    };
    // Success is the boolean true or the text TRUE, while True and the number 1 do not count. A
    // missing score is NaN but a null score is 0; a level is 0 in both cases. Levels are cut
    // towards zero, 4.9 to 4 and -4.9 to -4, and 1e12 stops at 2147483647. The newApi column
    // decides which spelling of the date of birth is read; the other one is ignored, not used as a
    // fallback.
    const Case cases[] = {
        {"boolean true", Value::record({{"success", true}, {"level", 3}, {"score", 12.5}}), true, true, std::nullopt, 3,
         12.5},
        {"TRUE", Value::record({{"success", "TRUE"}}), false, true, std::nullopt, 0, nan},
        {"True is not success", Value::record({{"success", "True"}}), true, false, std::nullopt, 0, nan},
        {"1 is not success", Value::record({{"success", 1}}), true, false, std::nullopt, 0, nan},
        {"false", Value::record({{"success", false}}), true, false, std::nullopt, 0, nan},
        {"newer reads playerDob", Value::record({{"playerDob", "2019-01-02"}, {"playerDOB", "x"}}), true, false,
         "2019-01-02", 0, nan},
        {"older reads playerDOB", Value::record({{"playerDob", "x"}, {"playerDOB", "2019-01-02 10:00:00"}}), false,
         false, "2019-01-02 10:00:00", 0, nan},
        {"newer without playerDob", Value::record({{"playerDOB", "2019-01-02"}}), true, false, std::nullopt, 0, nan},
        {"null score is 0", Value::record({{"score", nullptr}, {"level", nullptr}}), true, false, std::nullopt, 0, 0},
        {"score not a number", Value::record({{"score", "lots"}}), true, false, std::nullopt, 0, nan},
        {"texts as numbers", Value::record({{"score", "40"}, {"level", "7"}}), true, false, std::nullopt, 7, 40},
        {"level truncated", Value::record({{"level", 4.9}, {"score", -1e300}}), false, false, std::nullopt, 4, -1e300},
        {"negative level truncated", Value::record({{"level", -4.9}}), false, false, std::nullopt, -4, nan},
        {"huge level stops at the end", Value::record({{"level", 1e12}}), true, false, std::nullopt, maxInt, nan},
        {"level of a wrong type", Value::record({{"level", Value::list({1, 2})}}), true, false, std::nullopt, 0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ServerResponse> r = ServerConnection::parse(c.answer, c.newApi);
        // A record is always expected to give a response here, even one without a single usable
        // field; the dereferences below rely on it.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->isSuccess(), c.success);
        EXPECT_EQ(r->playerDOB, c.dob);
        EXPECT_EQ(r->level, c.level);
        // NaN is unequal to itself, so a plain comparison could never confirm it.
        if (std::isnan(c.score))
            EXPECT_TRUE(std::isnan(r->score)) << r->score;
        else
            EXPECT_EQ(r->score, c.score);
    }

    const std::optional<ServerResponse> full =
        ServerConnection::parse(Value::record({{"code", 12345678},
                                               {"success", "true"},
                                               {"errorMessage", nullptr},
                                               {"playerName", "Mia"},
                                               {"playerAgeDays", 730},
                                               {"achievements", "a,b"},
                                               {"data", Value::record({{"nested", 1}})}}),
                                false);
    ASSERT_TRUE(full);
    // The code was sent as a number and is kept as text.
    EXPECT_EQ(full->code, "12345678");
    // A null member becomes an absent text, not an empty one or the word null.
    EXPECT_EQ(full->errorMessage, std::nullopt);
    EXPECT_EQ(full->playerName, "Mia");
    EXPECT_EQ(full->playerAgeDays, 730);
    // The answer holds no age in years; it follows from the 730 days. The result of exactly 2.0
    // means a year of 365 days, as 365.25 would give about 1.9986.
    EXPECT_DOUBLE_EQ(full->playerAgeYears, 2.0);
    EXPECT_EQ(full->achievements, "a,b");
    EXPECT_EQ(full->data, std::nullopt);  // a record is no text

    // An empty record still counts as an answer, only with nothing in it. A value that is no
    // record, as in the last check of this test, gives no response at all.
    const std::optional<ServerResponse> empty = ServerConnection::parse(Value::record(), true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code, std::nullopt);
    EXPECT_EQ(empty->success, std::nullopt);
    EXPECT_EQ(empty->playerName, std::nullopt);
    EXPECT_FALSE(empty->isSuccess());

    // Builds a well-formed object with 100001 array elements and success set to true. Nothing but
    // a limit in the reader can refuse it.
    std::string manyValues = "{\"success\":true,\"pad\":[0";
    for (int k = 0; k < 100000; ++k) manyValues += ",0";
    manyValues += "]}";
    // Covers an empty body, valid JSON that is no object, an object cut short, markup, and a
    // complete object followed by a surplus brace.
    for (const std::string body : {"", "null", "[1,2]", "\"text\"", "{\"success\":", "<html>", "{\"a\":1}}"})
        EXPECT_FALSE(ServerConnection::parseJson(body).has_value()) << body;
    EXPECT_FALSE(ServerConnection::parseJson(manyValues).has_value());
    EXPECT_FALSE(ServerConnection::parse(Value("x"), false).has_value());
}

// Every field of an answer gets its own trace line, but the trace goes to a log file: the
// player's code, name and date of birth must not appear in it.
TEST_F(ServerConnectionTest, TheTraceOfAnAnswerKeepsThePlayerPrivate) {
    std::vector<std::string> lines;
    const rt::Trace::Sink sink = [&](const std::string& line) { lines.push_back(line); };
    rt::Trace::addSink(sink);
    const std::optional<ServerResponse> r = ServerConnection::parse(Value::record({{"code", "QX7342KP"},
                                                                                   {"success", "true"},
                                                                                   {"playerName", "Mia Example"},
                                                                                   {"playerDob", "2019-05-02"},
                                                                                   {"playerAgeDays", 1500},
                                                                                   {"level", 3},
                                                                                   {"score", 250}}),
                                                                    true);
    rt::Trace::removeSink(sink);
    ASSERT_TRUE(r);
    // The response itself keeps the full values; the hiding applies to the trace.
    EXPECT_EQ(r->playerName, "Mia Example");
    EXPECT_EQ(r->playerDOB, "2019-05-02");

    // This heading line marks where the answer's own lines begin; the fields follow it in a fixed
    // order.
    const auto start = std::find(lines.begin(), lines.end(), "ServerConnection::parse");
    ASSERT_NE(start, lines.end());
    const std::vector<std::string> fields = {
        "code",           "success", "errorMessage", "playerName",   "playerDOB", "playerAgeDays",
        "playerAgeYears", "level",   "score",        "achievements", "data"};
    // One heading and eleven fields make twelve lines. The check keeps the indexing from start
    // below inside the vector.
    ASSERT_GE(static_cast<std::size_t>(lines.end() - start), fields.size() + 1);
    // Searching backwards from position 0 can match only there, which makes this a test of how the
    // line begins. Members absent from the answer, such as errorMessage and data, are expected to
    // have a line too.
    for (std::size_t k = 0; k < fields.size(); ++k)
        EXPECT_EQ(start[static_cast<std::ptrdiff_t>(k + 1)].rfind(fields[k] + ": ", 0), 0u) << start[k + 1];
    // Values that do not identify the player are still written out.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "level: 3"), lines.end());
    for (const std::string& line : lines) {
        // The code is searched without its first letter, so a trace that shows only the Q still
        // passes. The year alone already counts as giving away the date of birth.
        for (const char* secret : {"X7342KP", "Mia", "Example", "2019"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(ServerConnectionTest, NewerSignIn) {
    FakeService service;
    ServerConnection::usingNewApi = true;
    service.jsonAnswer = R"({"success":true,"code":"AB123456","playerName":"Mia","playerDob":"2018-03-04",)"
                         R"("playerAgeDays":2000,"level":4,"score":1234.5,"achievements":"x","data":"d"})";
    rt::HttpClient client;
    Outcome o;
    // The space, ampersand and equals sign test the form encoding. Sent unencoded, the ampersand
    // would end the field and the server would read the code as AB 123.
    o.connection(client)->sendCode("AB 123&=", "towerPals");
    settle(client, o);
    EXPECT_EQ(service.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(service.formCode, "AB 123&=");
    EXPECT_EQ(service.formApplicationCode, "towerPals");
    ASSERT_EQ(o.answers, 1);
    ASSERT_TRUE(o.response);
    EXPECT_TRUE(o.response->isSuccess());
    // This is the code from the answer, which differs from the one sent.
    EXPECT_EQ(o.response->code, "AB123456");
    EXPECT_EQ(o.response->playerDOB, "2018-03-04");
    EXPECT_EQ(o.response->level, 4);
    EXPECT_EQ(o.response->score, 1234.5);
    EXPECT_EQ(o.response->data, "d");
}

TEST_F(ServerConnectionTest, NewerProgressUploadMembers) {
    struct Case {
        const char* name;
        // Filled in the order level, score, achievements, data.
        ServerProgressData progress;
        std::string status;
        Value expected;
    };
    // The newer interface takes numbers as texts: 5 becomes "5", 120.0 becomes "120" without
    // decimals, and 99.25 keeps its fraction. Empty texts are sent as null members; they are
    // neither left out nor sent as "".
    const Case cases[] = {
        {"empty fields are null",
         {5, 120, "", ""},
         "",
         Value::record({{"code", "AB123456"},
                        {"level", "5"},
                        {"score", "120"},
                        {"data", nullptr},
                        {"achievements", nullptr},
                        {"status", nullptr}})},
        {"filled fields are texts",
         {45, 99.25, "a,b", "free"},
         "COMPLETE",
         Value::record({{"code", "AB123456"},
                        {"level", "45"},
                        {"score", "99.25"},
                        {"data", "free"},
                        {"achievements", "a,b"},
                        {"status", "COMPLETE"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        ServerConnection::usingNewApi = true;
        // The level comes back as a text here, and is expected as the number 6 below.
        service.jsonAnswer = R"({"success":"TRUE","level":"6"})";
        rt::HttpClient client;
        Outcome o;
        o.connection(client)->sendData("AB123456", c.progress, c.status);
        settle(client, o);
        EXPECT_EQ(service.contentType, "application/json");
        // The body is parsed and compared as a value, so its spacing does not matter.
        const rt::Json::Parsed sent = rt::Json::parse(service.jsonBody);
        ASSERT_TRUE(sent.ok()) << service.jsonBody;
        EXPECT_TRUE(sent.value.deepEquals(c.expected)) << service.jsonBody;
        ASSERT_TRUE(o.response);
        EXPECT_TRUE(o.response->isSuccess());
        EXPECT_EQ(o.response->level, 6);
    }
}

TEST_F(ServerConnectionTest, OlderCallsAndTheirArguments) {
    FakeService service;
    // Both spellings of the date of birth are present with different values, which shows that the
    // older interface takes playerDOB.
    service.remoteAnswer = Value::record({{"success", "true"},
                                          {"code", "AB123456"},
                                          {"playerDOB", "2017-05-06"},
                                          {"playerDob", "wrong one"},
                                          {"level", 9.0}});
    rt::HttpClient client;

    Outcome signIn;
    signIn.connection(client)->sendCode("AB123456", "towerPals");
    settle(client, signIn);
    // The target is the service name and the method, joined by a slash.
    EXPECT_EQ(service.remoteTarget, "ZorevodazAvurOvazadu/sendCode");
    EXPECT_TRUE(service.remoteArgs.deepEquals(Value::list({"AB123456", "towerPals"})))
        << service.remoteArgs.debugString();
    ASSERT_TRUE(signIn.response);
    EXPECT_TRUE(signIn.response->isSuccess());
    EXPECT_EQ(signIn.response->playerDOB, "2017-05-06");
    EXPECT_EQ(signIn.response->level, 9);
    // No score was sent, which is NaN and not 0.
    EXPECT_TRUE(std::isnan(signIn.response->score));

    Outcome upload;
    // The older interface sends positional arguments with their own types: 12 and 345.5 stay
    // numbers and the empty achievements stay an empty text, where the newer one would send "12",
    // "345.5" and null.
    upload.connection(client)->sendData("AB123456", {12, 345.5, "", "d"}, "COMPLETE");
    settle(client, upload);
    EXPECT_EQ(service.remoteTarget, "ZorevodazAvurOvazadu/sendData");
    const Value args = service.remoteArgs;
    // Guards the at calls below, which need an argument at index 1 and 3.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_TRUE(args.deepEquals(Value::list({"AB123456", 12, 345.5, "", "d", "COMPLETE"}))) << args.debugString();
    // The types are checked on their own, since the level must not arrive as "12" nor the empty
    // achievements as null.
    EXPECT_TRUE(args.at(1).isNumber());
    EXPECT_TRUE(args.at(3).isText());
    EXPECT_EQ(upload.answers, 1);
}

TEST_F(ServerConnectionTest, HowExchangesEnd) {
    // Answer is the answer callback with a response, NoResponse the same callback with an empty
    // one, and Failure the failure callback.
    enum Expect { Answer, NoResponse, Failure };
    struct Case {
        const char* name;
        bool newApi;
        std::function<void(FakeService&)> setUp;
        Expect expect;
    };
    // Well-formed JSON of a little over 5 MiB, so only its size can make the exchange fail.
    std::string hugeAnswer = "{\"playerName\":\"" + std::string(5 * 1024 * 1024, 'a') + "\"}";
    // Brackets nested 5000 deep. An array gives no response at any depth; the case shows that
    // reading it ends normally instead of exhausting the stack.
    std::string deepAnswer = std::string(5000, '[') + std::string(5000, ']');
    // With status 200 an unreadable newer body counts as an answer without a response, with 500 it
    // is a failure, and a readable refusal is an answer even with 401. The older interface treats
    // a fault or a broken packet as a failure, but a sound packet with a result that is no record
    // as an answer without a response. The garbled packet states its length of 7 because its zero
    // bytes would otherwise end the text.
    const Case cases[] = {
        {"older fault", false, [](FakeService& s) { s.remoteFault = true; }, Failure},
        {"older result that is no record", false, [](FakeService& s) { s.remoteAnswer = Value(5); }, NoResponse},
        {"older garbled packet", false,
         [](FakeService& s) { s.rawRemotingAnswer = std::string("\x00\x00\x00\x00\x00\x01\x00", 7); }, Failure},
        {"newer body not JSON", true, [](FakeService& s) { s.jsonAnswer = "<html>oops</html>"; }, NoResponse},
        {"newer body empty", true, [](FakeService& s) { s.jsonAnswer = ""; }, NoResponse},
        {"newer body null", true, [](FakeService& s) { s.jsonAnswer = "null"; }, NoResponse},
        {"newer body nested too deep", true, [&](FakeService& s) { s.jsonAnswer = deepAnswer; }, NoResponse},
        {"newer refusal with 401", true,
         [](FakeService& s) {
             s.jsonStatus = 401;
             s.jsonAnswer = R"({"success":false,"errorMessage":"Unknown code"})";
         },
         Answer},
        {"newer 500 without JSON", true,
         [](FakeService& s) {
             s.jsonStatus = 500;
             s.jsonAnswer = "Internal error";
         },
         Failure},
        {"newer answer too large", true, [&](FakeService& s) { s.jsonAnswer = hugeAnswer; }, Failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        ServerConnection::usingNewApi = c.newApi;
        // Runs between the constructor, which sets the defaults, and the call that sends the
        // request.
        c.setUp(service);
        rt::HttpClient client;
        Outcome o;
        // The pointer is kept, unlike in the other tests, because the ended exchange is called
        // once more below.
        auto connection = o.connection(client);
        connection->sendCode("AB123456", "towerPals");
        settle(client, o);
        EXPECT_TRUE(connection->ended());
        EXPECT_EQ(o.failures, c.expect == Failure ? 1 : 0);
        // NoResponse counts as an answer here; the next line tells the two apart.
        EXPECT_EQ(o.answers, c.expect == Failure ? 0 : 1);
        EXPECT_EQ(o.response.has_value(), c.expect == Answer);
        if (c.expect == Answer) {
            EXPECT_FALSE(o.response->isSuccess());
            EXPECT_EQ(o.response->errorMessage, "Unknown code");
        }

        // A call on the ended exchange sends nothing and reports nothing.
        const int before = service.requests;
        // An exchange is good for one call, so another sign-in or upload needs a new connection.
        connection->sendData("AB123456", {}, "");
        // Gives a stray request or a late report the time to show up before the counts are
        // compared.
        for (int k = 0; k < 5; ++k) client.poll(5);
        EXPECT_EQ(service.requests, before);
        EXPECT_EQ(o.answers + o.failures, 1);
    }
}

TEST_F(ServerConnectionTest, UnreachableServiceAndClosedExchanges) {
    for (bool newApi : {false, true}) {
        SCOPED_TRACE(newApi ? "newer" : "older");
        rt::Settings settings = rt::Settings::current();
        settings.serviceUrl = "http://127.0.0.1:" + std::to_string(tp::testing::closedPort());
        rt::Settings::setCurrent(settings);
        ServerConnection::usingNewApi = newApi;
        rt::HttpClient client;
        Outcome o;
        o.connection(client)->sendCode("AB123456", "towerPals");
        settle(client, o);
        EXPECT_EQ(o.failures, 1);

        // Plain http to another machine is a failure too, without any traffic.
        settings.serviceUrl = "http://192.0.2.10";
        rt::Settings::setCurrent(settings);
        Outcome refused;
        refused.connection(client)->sendData("AB123456", {}, "");
        settle(client, refused);
        EXPECT_EQ(refused.failures, 1);
    }

    // Closing an exchange in flight reports nothing and lets it go.
    FakeService service;
    rt::HttpClient client;
    Outcome o;
    // Watches the exchange without keeping it alive.
    std::weak_ptr<ServerConnection> weak;
    {
        auto connection = o.connection(client);
        weak = connection;
        connection->sendCode("AB123456", "towerPals");
        // Closed before the first poll, so no report can have been delivered yet.
        connection->close();
    }
    for (int k = 0; k < 20; ++k) client.poll(5);
    EXPECT_FALSE(o.reported());
    // The caller's pointer went with the block above, so an exchange still alive here would be
    // held by the client or by itself.
    EXPECT_TRUE(weak.expired());
}
