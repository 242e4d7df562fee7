// Malformed, hostile and oversized requests against the real service binary: each gets a
// clear failure in the format its route speaks, nothing is stored, and the service lives on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/net/Amf0.h"
#include "service/LogWriter.h"
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using nlohmann::json;

namespace {

// Posts tables of bad requests to a running service and checks each reply for its status and for
// the body format of its route. A row of Case holds the request with the expected answer, and
// expectFailure judges the reply. The fixture gives each test one player and one service process,
// so all rows of a table go to the same process and one that brings it down spoils the rows after
// it. Once a table is through, the database is read directly, past the service, to see that the
// player's record is unchanged. Good uploads come only after that check, because they do store
// sessions.
const char* const FORM = "application/x-www-form-urlencoded";
const char* const JSON_TYPE = "application/json";
const char* const AMF = "application/x-amf";

// The format belongs to the route, not to the content type sent: the older log route answers a
// JSON request in XML, and the newer one answers text/plain in JSON.
enum class Answer { Json, Xml, Plain };

// The tables fill this by position, so a member added or moved here shifts the meaning of every
// row. The name only marks failure messages.
struct Case {
    std::string name;
    std::string path;
    std::string contentType;
    std::string body;
    long status;
    Answer answer;
};

// Has to return void, because the ASSERT inside leaves by a plain return. That ends this one case
// only, and the caller's loop goes on to the next row.
void expectFailure(const Case& c, const HttpResult& r) {
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    switch (c.answer) {
        case Answer::Json: {
            // With false as the third argument a body that is not JSON gives a discarded value
            // instead of an exception. That value is not an object, so the next line reports it
            // with the case's name.
            const json body = json::parse(r.body, nullptr, false);
            ASSERT_TRUE(body.is_object()) << c.name << ": " << r.body;
            EXPECT_EQ(body["success"], false) << c.name;
            EXPECT_TRUE(body["errorMessage"].is_string()) << c.name;
            break;
        }
        case Answer::Xml:
            // Matches from the response element on, so success must be the first thing inside
            // data. What follows it is left open.
            EXPECT_NE(r.body.find("<response><data><success>0</success>"), std::string::npos)
                << c.name << ": " << r.body;
            break;
        // Plain text has no agreed wording to compare, so the status carries the check and the
        // body need only say something.
        case Answer::Plain: EXPECT_FALSE(r.body.empty()) << c.name; break;
    }
}

class MalformedRequestTest : public ::testing::TestWithParam<service::Engine> {
protected:
    void SetUp() override {
        TP_NEED_DATABASE(database);
        // The player starts at level 2, while the progress rows that carry a readable level send
        // 5. A refused upload that was applied after all would therefore show in the player's
        // level.
        code = addPlayer(db, "Eli Example", "2017-01-20", 2);
        proc = std::make_unique<ServiceProcess>(db);
    }

    std::string goodJson() { return newLogBody(session(code, JAN_1, {game("L", 1, JAN_1, 2, 1)})); }
    // Changes one member of a body that is otherwise good, so a refusal can be laid to that
    // member. The pointer walks names and indexes: /gameLogs/0/events/0/result is the result of
    // the first event of the first game. It can set a member but not remove one.
    std::string withMember(const std::string& pointer, const json& value) {
        json body = json::parse(goodJson());
        body[json::json_pointer(pointer)] = value;
        return body.dump();
    }
    // Only the data is escaped, so that any &, = or % in the XML stays inside the one field
    // instead of splitting the form.
    std::string oldForm(const std::string& data) { return "action=storedata&data=" + formEscape(data); }
    // The rows edit this text by searching for pieces of it, such as a result of 1, a score of -1
    // and stuck="true". The session must keep at least one right answer and an unscored game for
    // them to be found.
    std::string goodXml() { return service::LogWriter::xml({session(code, JAN_1, {game("L", 1, JAN_1, 2, 1)})}); }
    // Changes the first match only, in its own copy of the text. If nothing matches, the position
    // is npos and replace throws out_of_range, so a row can never send the good body unaltered by
    // mistake. It works on finished text and can thus put in the bytes ff fe, which json's dump
    // would throw on.
    std::string replaced(std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    }

    // Opens its own Store on the service's database and reads the report of the fixture's player.
    // Call it before any good upload in the same test.
    void expectNothingStored() {
        service::Store store(db);
        const auto report = store.report(code);
        // Guards the dereferences below. On failure it leaves this helper only, and the test
        // itself runs on.
        ASSERT_TRUE(report);
        EXPECT_EQ(report->sessions, 0u);
        EXPECT_TRUE(report->totals.empty());
        EXPECT_EQ(report->progressUploads, 0u);
        EXPECT_EQ(report->player.level, 2);
    }

    TempDir dir;
    TestDatabase database{GetParam()};
    // Members are initialised in the order they are declared, so this has to stay below database.
    std::string db = database.location();
    std::string code;
    // Declared last and so destroyed first, while the database it was started on still exists.
    std::unique_ptr<ServiceProcess> proc;
};

TEST_P(MalformedRequestTest, everyRouteRefusesWhatItCannotReadAndStoresNothing) {
    const std::string newLog = "/api/game/log/create", progress = "/api/game/level/create",
                      auth = "/api/game/authenticate", oldLog = "/api.php", gateway = "/api/index.php";
    const std::string truncatedAmf = amfRequest("ZorevodazAvurOvazadu/sendData", {code, 9, 1, "", "", ""});
    // A call the service can run, asking for a reply it cannot address: the reply's target
    // would outgrow the packet's short strings.
    rt::Amf0::Packet longReply;
    // The length of a short string takes 16 bits, at most 65535. A target of 65530 characters
    // still fits in the request, but a reply adds a suffix such as /onResult to it: 65530 + 9 =
    // 65539. The call itself is good, so the check for nothing stored also shows that it was not
    // carried out before the refusal.
    longReply.messages.push_back(rt::Amf0::Message{"ZorevodazAvurOvazadu/sendData", std::string(65530, '/'),
                                                   rt::Value::list({code, 9, 1, "", "", ""})});
    const std::string good = goodXml();
    // Fully expanded, b would be eight times a's ten characters, 80 in all, so the 400 expected
    // for this row has nothing to do with size. The good upload follows the declarations
    // unchanged.
    const std::string bomb = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" + good;
    const Case cases[] = {
        {"log: not JSON", newLog, JSON_TYPE, "{\"code\":", 400, Answer::Json},
        {"log: empty", newLog, JSON_TYPE, "", 400, Answer::Json},
        {"log: an array", newLog, JSON_TYPE, "[]", 400, Answer::Json},
        {"log: nested too deep", newLog, JSON_TYPE, std::string(100000, '[') + std::string(100000, ']'), 400,
         Answer::Json},
        {"log: invalid UTF-8", newLog, JSON_TYPE, replaced(goodJson(), "cat*", "c\xff\xfe"), 400, Answer::Json},
        {"log: wrong content type", newLog, "text/plain", goodJson(), 400, Answer::Json},
        {"log: no games", newLog, JSON_TYPE,
         [&] {
             // Built in place because withMember cannot take a member away. The lambda is called
             // at once and its result is the row's body.
             json b = json::parse(goodJson());
             b.erase("gameLogs");
             return b.dump();
         }(),
         400, Answer::Json},
        {"log: time as text", newLog, JSON_TYPE, withMember("/time", "1767225600000"), 400, Answer::Json},
        {"log: negative time", newLog, JSON_TYPE, withMember("/gameLogs/0/events/0/present/time", -5), 400,
         Answer::Json},
        {"log: fractional time", newLog, JSON_TYPE, withMember("/time", 1.5), 400, Answer::Json},
        {"log: result 2", newLog, JSON_TYPE, withMember("/gameLogs/0/events/0/result", 2), 400, Answer::Json},
        {"log: control character", newLog, JSON_TYPE, withMember("/gameLogs/0/events/0/present/value", "a\nb"), 400,
         Answer::Json},
        {"log: label too long", newLog, JSON_TYPE,
         withMember("/gameLogs/0/events/0/response/value", std::string(600, 'x')), 400, Answer::Json},
        {"log: empty ear", newLog, JSON_TYPE, withMember("/gameLogs/0/ear", ""), 400, Answer::Json},
        {"log: not a code", newLog, JSON_TYPE, withMember("/code", "' OR 1=1 --"), 400, Answer::Json},
        {"log: stuck as text", newLog, JSON_TYPE, withMember("/stuck", "true"), 400, Answer::Json},
        {"progress: not JSON", progress, JSON_TYPE, "code=" + code, 400, Answer::Json},
        {"progress: level not a number", progress, JSON_TYPE,
         json{{"code", code}, {"level", "five"}, {"score", "1"}}.dump(), 400, Answer::Json},
        {"progress: no score", progress, JSON_TYPE, json{{"code", code}, {"level", "5"}}.dump(), 400, Answer::Json},
        {"progress: data a number", progress, JSON_TYPE,
         json{{"code", code}, {"level", "5"}, {"score", "1"}, {"data", 7}}.dump(), 400, Answer::Json},
        {"progress: code a number", progress, JSON_TYPE,
         json{{"code", 12345678}, {"level", "5"}, {"score", "1"}}.dump(), 400, Answer::Json},
        {"progress: form body", progress, FORM, "code=" + code + "&level=5&score=1", 400, Answer::Json},
        {"sign-in: JSON body", auth, JSON_TYPE, json{{"code", code}, {"applicationCode", "towerPals"}}.dump(), 400,
         Answer::Json},
        {"sign-in: no application", auth, FORM, "code=" + code, 400, Answer::Json},
        {"sign-in: bad escape", auth, FORM, "code=%zz&applicationCode=towerPals", 400, Answer::Json},
        {"sign-in: cut escape", auth, FORM, "code=AB&applicationCode=towerPals%4", 400, Answer::Json},
        {"sign-in: code twice", auth, FORM, "code=" + code + "&code=ZZZZ2222&applicationCode=towerPals", 400,
         Answer::Json},
        {"old log: not a form", oldLog, JSON_TYPE, oldForm(good), 400, Answer::Xml},
        {"old log: no action", oldLog, FORM, "data=" + formEscape(good), 400, Answer::Xml},
        {"old log: other action", oldLog, FORM, "action=deletedata&data=" + formEscape(good), 400, Answer::Xml},
        {"old log: no data", oldLog, FORM, "action=storedata", 400, Answer::Xml},
        {"old log: not XML", oldLog, FORM, oldForm("<udid>x</udid><session time=\"1\""), 400, Answer::Xml},
        {"old log: no udid", oldLog, FORM, oldForm(good.substr(good.find("<session"))), 400, Answer::Xml},
        {"old log: entity declarations", oldLog, FORM, oldForm(bomb), 400, Answer::Xml},
        {"old log: unknown element", oldLog, FORM, oldForm(good + "<player code=\"x\"/>"), 400, Answer::Xml},
        {"old log: text between", oldLog, FORM, oldForm("hello" + good), 400, Answer::Xml},
        {"old log: session without time", oldLog, FORM, oldForm(replaced(good, "<session time=", "<session when=")),
         400, Answer::Xml},
        {"old log: result yes", oldLog, FORM, oldForm(replaced(good, "<result>1</result>", "<result>yes</result>")),
         400, Answer::Xml},
        {"old log: score garbage", oldLog, FORM, oldForm(replaced(good, ">-1</score>", ">12abc</score>")), 400,
         Answer::Xml},
        // A good session before a broken one: the whole request is refused.
        {"old log: good then broken", oldLog, FORM,
         oldForm(good + replaced(good.substr(good.find("<session")), "stuck=\"true\"", "stuck=\"maybe\"")), 400,
         Answer::Xml},
        {"gateway: empty", gateway, AMF, "", 400, Answer::Plain},
        {"gateway: garbage", gateway, AMF, "GET / HTTP/1.1\r\n", 400, Answer::Plain},
        {"gateway: truncated", gateway, AMF, truncatedAmf.substr(0, truncatedAmf.size() / 2), 400, Answer::Plain},
        {"gateway: no messages", gateway, AMF, std::string("\0\0\0\0\0\0", 6), 400, Answer::Plain},
        {"gateway: reply target too long", gateway, AMF, rt::Amf0::encodePacket(longReply), 400, Answer::Plain},
        {"log: multipart body", newLog, "multipart/form-data; boundary=XX",
         "--XX\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb\r\n--XX--\r\n", 400, Answer::Json},
        {"old log: multipart body", oldLog, "multipart/form-data; boundary=XX",
         "--XX\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\nb\r\n--XX--\r\n", 400, Answer::Xml},
        {"unknown route", "/api/game/player/delete", JSON_TYPE, "{}", 404, Answer::Json},
    };
    for (const Case& c : cases) expectFailure(c, httpPost(proc->url(c.path), c.contentType, c.body));

    EXPECT_TRUE(proc->alive());
    // Must stay ahead of the good upload below, which stores a session.
    expectNothingStored();
    // Still serving, and the good form of the broken uploads is taken.
    EXPECT_NE(httpPost(proc->url(oldLog), FORM, oldForm(good)).body.find("<success>1</success>"), std::string::npos);
}

TEST_P(MalformedRequestTest, bodiesOverOneMegabyteAreRefusedAndJustUnderAreTaken) {
    // One byte over the limit: 1,048,576 + 1. A run of the letter a is also malformed on these
    // routes, so an answer of 413 instead of 400 shows that size was judged before content.
    const std::string huge((1 << 20) + 1, 'a');
    const Case cases[] = {
        {"new log", "/api/game/log/create", JSON_TYPE, huge, 413, Answer::Json},
        {"progress", "/api/game/level/create", JSON_TYPE, huge, 413, Answer::Json},
        {"sign-in", "/api/game/authenticate", FORM, huge, 413, Answer::Json},
        {"old log", "/api.php", FORM, huge, 413, Answer::Xml},
        {"gateway", "/api/index.php", AMF, huge, 413, Answer::Plain},
    };
    for (const Case& c : cases) expectFailure(c, httpPost(proc->url(c.path), c.contentType, c.body));
    EXPECT_TRUE(proc->alive());
    expectNothingStored();

    // A long day's log close to the limit still goes in whole, in either form.
    struct Form {
        const char* path;
        const char* contentType;
        // A plain function pointer, which the lambdas below convert to only as long as they
        // capture nothing.
        std::string (*body)(const service::LogSession&);
    };
    const Form forms[] = {
        {"/api/game/log/create", JSON_TYPE, [](const service::LogSession& s) { return newLogBody(s); }},
        {"/api.php", FORM, [](const service::LogSession& s) { return oldLogForm({s}); }},
    };
    std::int64_t day = JAN_1;
    for (const Form& f : forms) {
        service::LogSession big;
        std::string body;
        // Grows the session until its body reaches 900,000 bytes, whatever one event takes in each
        // form. Every step adds 250 rounds for each ear, 500 events. The last step starts below
        // 900,000, so it stays under the limit while it adds less than 148,576 bytes, about 297 an
        // event.
        for (int rounds = 500; body.size() < 900'000; rounds += 250) {
            big = session(code, day, {game("L", 1, day, rounds, rounds / 2), game("R", 1, day, rounds, rounds / 3)});
            body = f.body(big);
        }
        // Stops the test if the last step went past the limit, since the refusal that followed
        // would say nothing about large bodies being taken.
        ASSERT_LT(body.size(), std::size_t{1} << 20);
        const auto r = httpPost(proc->url(f.path), f.contentType, body);
        EXPECT_EQ(r.status, 200) << f.path << ": " << r.body.substr(0, 300);
        // A session is known by its player and start time. On the same day the second form would
        // send the first one's session again, and the count of 2 below could not be relied on.
        day += DAY_MS;
    }
    service::Store store(db);
    EXPECT_EQ(store.report(code)->sessions, 2u);
}

// Runs both tests once for each engine that storeEngines gives. GetParam hands that engine to the
// fixture's database.
INSTANTIATE_TEST_SUITE_P(Engines, MalformedRequestTest, storeEngines(), engineName);

}  // namespace
