// A clinic's training run through the real service, a browser page driven where a person
// would use one: a specialist enrols a child and prints the family's handout, the game signs
// in with the code, a colleague cannot find the child, the administrator moves, exports and
// erases it, and the audit has a row for every step that names the child by number alone.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

#include "service/Database.h"
#include "testing/ClinicClient.h"
#include "testing/HeadlessChromium.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using nlohmann::json;

namespace {

// Each account that goes through a first sign-in here ends up with this same password, in the
// browser as in the plain clients. It holds spaces and a comma, so the form bodies put it through
// formEscape.
constexpr const char* OWN_PASSWORD = "a long one, of my own";
// The quotes are there to be carried: the name passes through a script literal, an HTML attribute,
// a page heading and the game's JSON, and is compared unchanged at each of those.
const std::string CHILD = "Ada \"Bee\" Child";

// Signs in with the one-time password and chooses the own one.
void firstSignIn(ClinicClient& c, const std::string& name, const std::string& given) {
    // An ASSERT here returns from this helper alone. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test itself stops too.
    ASSERT_EQ(c.signIn(name, given)->status, 303);
    c.get("/clinic/password");
    // The token comes from the client's tp_clinic_form cookie, not from the page body as in
    // sessionToken. The password page is fetched first, before the cookie is read.
    ASSERT_EQ(c.post("/clinic/password", "form=" + c.cookies["tp_clinic_form"] + "&password=" +
                                             formEscape(OWN_PASSWORD) + "&repeat=" + formEscape(OWN_PASSWORD))
                  ->status,
              303);
}

// The session's form token, as the pages carry it.
std::string sessionToken(ClinicClient& c) {
    // The body needs a name of its own: the match holds iterators into it, and the token is copied
    // out before it goes.
    const std::string body = c.get("/clinic/players")->body;
    std::smatch m;
    std::regex_search(body, m, std::regex("name=\"form\" value=\"([0-9a-f]{64})\""));
    // A match has two entries, the whole and the group. Without one the token is empty, and the
    // request that uses it goes out with an empty form field.
    return m.size() > 1 ? m.str(1) : std::string();
}

// Gives the status alone, or 0 when no response came, so a lost connection fails the caller's
// comparison instead of dereferencing nothing. Each call is two requests, a GET for the token and
// then the POST. The fields must already be escaped: "name=&dob=2019-04-02" becomes
// "form=<token>&name=&dob=2019-04-02".
int post(ClinicClient& c, const std::string& path, const std::string& fields = {}) {
    const auto r = c.post(path, "form=" + sessionToken(c) + (fields.empty() ? "" : "&" + fields));
    return r ? r->status : 0;
}

// The code goes into the form body unescaped, which suits codes made of capitals and digits.
json gameSignIn(const ServiceProcess& proc, const std::string& code) {
    const auto r = httpPost(proc.url("/api/game/authenticate"), "application/x-www-form-urlencoded",
                            "code=" + code + "&applicationCode=towerPals");
    // With exceptions off, a body that is not JSON gives a discarded value here rather than a
    // parse error.
    return json::parse(r.body, nullptr, false);
}

// Shifts six bits in for each character and takes a byte out whenever eight are waiting. For
// "TWFu", T (19) and W (22) make 1238 in twelve bits; shifted right by the four left over, that is
// 77, "M". F and u then complete "a" and "n".
std::string base64Decode(const std::string& in) {
    std::string out;
    int bits = 0, value = 0;
    for (const char c : in) {
        int d = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        // Padding and line breaks carry no bits. Fewer than eight bits left at the end are
        // dropped, so "=" needs no handling of its own.
        if (d < 0) continue;
        value = (value << 6) | d;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xff));
        }
    }
    return out;
}

// Reads the tables through a connection of its own while the service is running, so the answer
// does not depend on what the pages show. The id is bound without condition, so every statement
// passed in must have a ?1. No row gives -1, which cannot pass for a count of zero.
long count(const std::string& db, const std::string& sql, std::int64_t id) {
    service::Database d(db);
    service::Statement st(d, sql);
    st.bind(1, id);
    const long n = st.step() ? static_cast<long>(st.integer(0)) : -1;
    st.reset();
    return n;
}

}  // namespace

// Holds no state: the parameter is the database engine, and each test builds its own database,
// service and clients from it.
class ClinicJourneyTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(ClinicJourneyTestOnEngines, enrolPrintMoveExportAndEraseEachOnTheRecord) {
    if (HeadlessChromium::binary().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    TempDir dir;
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    // The accounts are written straight to the database before the service starts. Each call
    // returns the one-time password that the first sign-in needs, and the third argument makes the
    // account an administrator.
    const std::string givenA = addSpecialist(db, "Dr A");
    const std::string givenB = addSpecialist(db, "Dr B");
    const std::string givenAdmin = addSpecialist(db, "Head", true);
    ServiceProcess proc(db, "new");

    // Specialist A enrols the child in the browser: no script, just the form.
    std::filesystem::create_directories(dir.file("profile"));
    // Locals are destroyed in reverse order, so the browser goes before the service it talks to
    // and before the directory that holds its profile.
    HeadlessChromium chromium(dir.file("profile"));
    const std::string page = chromium.openPage();
    chromium.navigate(page, proc.url("/clinic/sign-in"));
    // Fills the named fields of one form and sends it. Selectors and values are written with
    // dump(), which makes them valid script literals, so the quotes in the child's name do not end
    // the string early.
    const auto submit = [&](const json& values, const std::string& form) {
        std::string js;
        for (const auto& [name, value] : values.items())
            js += "document.querySelector(" + json(form + " [name=" + name + "]").dump() + ").value = " + value.dump() +
                  ";";
        // A form's submit() skips the browser's own validation, so a bad date reaches the service
        // and its refusal can be tested. Waiting for the load event keeps the next evaluate from
        // reading the old page.
        chromium.evaluate(page, js + "document.querySelector(" + json(form).dump() + ").submit(); true");
        chromium.waitFor("Page.loadEventFired", page);
    };
    // The one-time password leads to the page for choosing an own one, whose form has the same
    // class, so the second call fills that page and not the first again.
    submit({{"name", "Dr A"}, {"password", givenA}}, "form.signin");
    submit({{"password", OWN_PASSWORD}, {"repeat", OWN_PASSWORD}}, "form.signin");
    ASSERT_EQ(chromium.evaluate(page, "location.pathname"), "/clinic/players");
    chromium.evaluate(page, "[...document.querySelectorAll('a')].find(a => a.textContent == 'Enrol a child').click()");
    chromium.waitFor("Page.loadEventFired", page);
    ASSERT_EQ(chromium.evaluate(page, "location.pathname"), "/clinic/enrol");
    // A refusal keeps what was typed.
    submit({{"name", CHILD}, {"dob", "2999-01-01"}, {"level", "-1"}}, "form.enrol");
    EXPECT_NE(
        chromium.evaluate(page, "document.querySelector('.message').textContent").get<std::string>().find("past date"),
        std::string::npos);
    // Equal only if the quotes in the name were escaped in the value attribute; a bare one would
    // cut it off after "Ada ".
    EXPECT_EQ(chromium.evaluate(page, "document.querySelector('[name=name]').value"), CHILD);
    submit({{"name", CHILD}, {"dob", "2019-04-01"}, {"level", "-1"}}, "form.enrol");
    const std::string code = chromium.evaluate(page, "document.querySelector('.secret').textContent");
    // Asserted, not expected, because the paths and game requests that follow are built from this
    // code.
    ASSERT_TRUE(std::regex_match(code, std::regex("[A-Z0-9]{8}"))) << code;
    EXPECT_EQ(chromium.evaluate(page, "document.querySelector('h1').textContent"), CHILD + " is enrolled");

    // The handout: the code in large type, on one printed page, without the navigation.
    chromium.evaluate(page, "[...document.querySelectorAll('a')].find(a => a.textContent.includes('handout')).click()");
    chromium.waitFor("Page.loadEventFired", page);
    EXPECT_EQ(chromium.evaluate(page, "location.pathname"), "/clinic/players/" + code + "/handout");
    // Computed styles follow the print rules from here until the media is set back to empty below;
    // without this the navigation would still be measured as on screen.
    chromium.call("Emulation.setEmulatedMedia", {{"media", "print"}}, page);
    // One evaluation gathers the whole handout as a JSON string. parseFloat drops the unit from
    // the computed size, so "48px" compares as 48.
    const json handout = json::parse(
        chromium
            .evaluate(page,
                      "JSON.stringify({code: document.querySelector('.handout .code').textContent,"
                      " size: parseFloat(getComputedStyle(document.querySelector('.handout .code')).fontSize),"
                      " bar: getComputedStyle(document.querySelector('header.bar')).display,"
                      " back: getComputedStyle(document.querySelector('.noprint')).display,"
                      " text: document.querySelector('.handout').textContent, scripts: document.scripts.length})")
            .get<std::string>());
    EXPECT_EQ(handout["code"], code);
    EXPECT_GE(handout["size"].get<double>(), 40.0);
    EXPECT_EQ(handout["bar"], "none");
    EXPECT_EQ(handout["back"], "none");
    EXPECT_EQ(handout["scripts"], 0);
    // The address is matched only as far as the colon, since the port belongs to the running
    // service.
    for (const char* part :
         {"blue side on the left ear", "red side on the right ear", "15 minutes", "Install", "http://127.0.0.1:"})
        EXPECT_NE(handout["text"].get<std::string>().find(part), std::string::npos) << part;
    const std::filesystem::path snapshots = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(snapshots);
    // Kept in the build directory for a person to look at; no expectation reads it.
    std::ofstream(snapshots / "clinic-handout-print.png", std::ios::binary) << chromium.screenshot(page);
    // The paper is A4, in inches. The protocol returns the document as base64 text.
    const std::string pdf =
        base64Decode(chromium.call("Page.printToPDF", {{"paperWidth", 8.27}, {"paperHeight", 11.69}}, page)["data"]);
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    std::size_t pages = 0;
    // The last class leaves out the page tree: "/Type /Page" followed by a line break counts as a
    // sheet, "/Type /Pages" does not.
    const std::regex pageObject("/Type\\s*/Page[^s]");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), pageObject); it != std::sregex_iterator(); ++it)
        ++pages;
    EXPECT_EQ(pages, 1u) << "the handout is one sheet";
    chromium.call("Emulation.setEmulatedMedia", {{"media", ""}}, page);

    // The game signs in with the code, and plays a day.
    const json signedIn = gameSignIn(proc, code);
    EXPECT_EQ(signedIn["success"], true) << signedIn.dump();
    EXPECT_EQ(signedIn["playerName"], CHILD);
    EXPECT_EQ(signedIn["level"], -1);
    // One session at nine in the morning, 9 * 3600'000 milliseconds into the day, with a game for
    // L and one for R. The export is checked against these numbers: two games, 6 + 6 = 12 events,
    // and a daily row with L's 6 and 4.
    ASSERT_EQ(httpPost(proc.url("/api/game/log/create"), "application/json",
                       newLogBody(session(
                           code, JAN_1 + 9 * 3600'000,
                           {game("L", 1, JAN_1 + 9 * 3600'000, 6, 4), game("R", 1, JAN_1 + 9 * 3600'000, 6, 5)})))
                  .status,
              200);
    ASSERT_EQ(httpPost(proc.url("/api/game/level/create"), "application/json",
                       json{{"code", code}, {"level", "1"}, {"score", "120"}}.dump())
                  .status,
              200);

    // Specialist B finds no such child, by any route.
    ClinicClient b(proc.port(), "127.0.0.3");
    ASSERT_NO_FATAL_FAILURE(firstSignIn(b, "Dr B", givenB));
    EXPECT_EQ(b.get("/clinic/players")->body.find(code), std::string::npos);
    // The empty suffix is the child's own page. The answer is 404 and not 403, so B is not told
    // that the code exists.
    for (const char* rest : {"", ".csv", "/daily.csv", "/export.json", "/handout", "/edit"})
        EXPECT_EQ(b.get("/clinic/players/" + code + rest)->status, 404) << rest;
    // Sent with B's own valid token, so the 404 comes from the child being out of reach and not
    // from a refused form.
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/archive"), 404);
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/edit", "name=Taken&dob=2019-04-01"), 404);
    // Nor the administrator's pages.
    for (const char* path : {"/clinic/audit", "/clinic/specialists"}) EXPECT_EQ(b.get(path)->status, 404) << path;
    EXPECT_EQ(b.get("/clinic/audit.csv")->status, 404);

    // The administrator sees the child with its specialist and moves it to B.
    ClinicClient head(proc.port(), "127.0.0.4");
    ASSERT_NO_FATAL_FAILURE(firstSignIn(head, "Head", givenAdmin));
    const std::string list = head.get("/clinic/players")->body;
    EXPECT_NE(list.find(code), std::string::npos);
    EXPECT_NE(list.find("<td class=\"text\">Dr A</td>"), std::string::npos);
    const std::string childPage = head.get("/clinic/players/" + code)->body;
    std::smatch option;
    // The move takes the specialist's number, which only the page's option list gives. The page is
    // kept in a variable because the match points into it and is used again below.
    ASSERT_TRUE(std::regex_search(childPage, option, std::regex("<option value=\"(\\d+)\">Dr B</option>")))
        << childPage;
    // The refusals come before the move that succeeds: an unknown specialist first, then B trying
    // to take the child for itself while it is still A's.
    EXPECT_EQ(post(head, "/clinic/players/" + code + "/move", "specialist=999"), 400);
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/move", "specialist=" + option.str(1)), 404);
    EXPECT_EQ(post(head, "/clinic/players/" + code + "/move", "specialist=" + option.str(1)), 303);
    EXPECT_EQ(b.get("/clinic/players/" + code)->status, 200);
    // The browser is still signed in as Dr A, who has lost the child by the move.
    chromium.navigate(page, proc.url("/clinic/players/" + code));
    EXPECT_EQ(chromium.evaluate(page, "document.querySelector('h1').textContent"), "No such player");

    // B edits and archives the child: its code stops signing in with the wrong-code answer,
    // and comes back with it.
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/edit", "name=" + formEscape("Ada Renamed") + "&dob=2019-04-02"),
              303);
    EXPECT_EQ(gameSignIn(proc, code)["playerName"], "Ada Renamed");
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/edit", "name=&dob=2019-04-02"), 400);
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/archive"), 303);
    const json refused = gameSignIn(proc, code);
    EXPECT_EQ(refused["success"], false);
    // The whole answers are compared, so a difference in any field would show, not only in
    // success.
    EXPECT_EQ(refused, gameSignIn(proc, "ZZZZ2222")) << "an archived code answers as one never given";
    EXPECT_EQ(b.get("/clinic/players")->body.find(code), std::string::npos);
    EXPECT_NE(b.get("/clinic/players?archived=1")->body.find(code), std::string::npos);
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/restore"), 303);
    EXPECT_EQ(gameSignIn(proc, code)["success"], true);

    // Everything out as one file, then erased by the administrator alone, after the code is
    // typed.
    const auto exported = head.get("/clinic/players/" + code + "/export.json");
    ASSERT_EQ(exported->status, 200);
    EXPECT_EQ(exported->get_header_value("Content-Disposition"),
              "attachment; filename=\"" + code + "-everything.json\"");
    const json all = json::parse(exported->body);
    const std::int64_t id = all["player"]["id"];
    EXPECT_EQ(all["player"]["name"], "Ada Renamed");
    EXPECT_EQ(all["sessions"].size(), 1u);
    EXPECT_EQ(all["games"].size(), 2u);
    EXPECT_EQ(all["events"].size(), 12u);
    EXPECT_EQ(all["progress"].size(), 1u);
    const std::string eventsCsv = all["csv"]["events"];
    // One heading line and twelve events, each ended by a line break.
    EXPECT_EQ(std::count(eventsCsv.begin(), eventsCsv.end(), '\n'), 13);
    EXPECT_NE(all["csv"]["daily"].get<std::string>().find(",2026-01-01,6,4,"), std::string::npos);
    // B is now the child's specialist and can see it, so the refusal is 403, unlike the 404s
    // before the move.
    EXPECT_EQ(b.get("/clinic/players/" + code + "/erase")->status, 403);
    EXPECT_EQ(post(b, "/clinic/players/" + code + "/erase", "code=" + code), 403);
    EXPECT_NE(head.get("/clinic/players/" + code + "/erase")->body.find("/export.json"), std::string::npos);
    EXPECT_EQ(post(head, "/clinic/players/" + code + "/erase", "code=ZZZZ2222"), 400);
    // The sign-in still works, which shows that the mistyped code erased nothing.
    EXPECT_EQ(gameSignIn(proc, code)["success"], true);
    EXPECT_EQ(post(head, "/clinic/players/" + code + "/erase", "code=" + code), 303);
    EXPECT_EQ(gameSignIn(proc, code)["success"], false);
    // No row of the child is left in any table: its own, nor those of its sessions.
    for (const char* sql :
         {"SELECT count(*) FROM players WHERE id = ?1", "SELECT count(*) FROM sessions WHERE player_id = ?1",
          "SELECT count(*) FROM progress WHERE player_id = ?1"})
        EXPECT_EQ(count(db, sql, id), 0) << sql;
    // Games and events are keyed by session and not by player, so they are looked for through the
    // session numbers saved in the export.
    for (const json& s : all["sessions"])
        for (const char* sql :
             {"SELECT count(*) FROM sessions WHERE id = ?1", "SELECT count(*) FROM games WHERE session_id = ?1",
              "SELECT count(*) FROM events WHERE session_id = ?1"})
            EXPECT_EQ(count(db, sql, s["id"].get<std::int64_t>()), 0) << sql;
    // Bound to 1, the condition holds for each row, so this counts the whole table while still
    // giving count() its parameter.
    EXPECT_EQ(count(db, "SELECT count(*) FROM events WHERE ?1", 1), 0) << "the only child's events";

    // The audit lists each step, naming the child by its number, and never by name or code.
    const std::string audit = head.get("/clinic/audit")->body;
    const auto csv = head.get("/clinic/audit.csv");
    ASSERT_EQ(csv->status, 200);
    // The commas on both sides keep number 7 from matching 17 or 70. The one before the action
    // likewise keeps "erase" from being found inside "view erase".
    const std::string child = "," + std::to_string(id) + ",";
    for (const char* action :
         {"enrol", "view handout", "move", "edit", "archive", "restore", "export everything", "view erase", "erase"}) {
        EXPECT_NE(csv->body.find("," + std::string(action) + child), std::string::npos) << action << "\n" << csv->body;
        EXPECT_NE(audit.find("<td class=\"text\">" + std::string(action) + "</td><td>#" + std::to_string(id)),
                  std::string::npos)
            << action;
    }
    // Each client connects from its own loopback address, so a row can be tied to the person who
    // acted. A sign-in concerns no child and leaves that column empty.
    for (const char* who : {",Dr A,127.0.0.1,sign-in,,", ",Head,127.0.0.4,sign-in,,", ",Dr B,127.0.0.3,view,"})
        EXPECT_NE(csv->body.find(who), std::string::npos) << who;
    // The cut-off date covers both birth dates used, 2019-04-01 and 2019-04-02.
    for (const std::string& secret : {code, CHILD, std::string("Ada Renamed"), std::string("2019-04-0")})
        EXPECT_EQ(csv->body.find(secret), std::string::npos) << secret;
    // The audit rows outlive the child. B's refused attempt and the mistyped code left no "erase"
    // row, so there is exactly one.
    EXPECT_EQ(count(db, "SELECT count(*) FROM audit WHERE player_id = ?1 AND action = 'erase'", id), 1);
    EXPECT_GT(count(db, "SELECT count(*) FROM audit WHERE player_id = ?1", id), 10);
    // Nothing in the audit changes from the browser: no route takes a post there.
    EXPECT_EQ(head.post("/clinic/audit", "form=" + sessionToken(head))->status, 404);
}

TEST_P(ClinicJourneyTestOnEngines, theAdministratorRunsTheSpecialistsSignInsFromTheBrowser) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const std::string givenAdmin = addSpecialist(db, "Head", true);
    ServiceProcess proc(db);
    ClinicClient head(proc.port());
    ASSERT_NO_FATAL_FAILURE(firstSignIn(head, "Head", givenAdmin));
    // Posted directly and not through the post() helper, because the one-time password is in the
    // body of the answer. For that reason success is a 200 page here and not a redirect.
    const auto added = head.post("/clinic/specialists", "form=" + sessionToken(head) + "&name=" + formEscape("Dr C"));
    ASSERT_EQ(added->status, 200);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(added->body, m, std::regex("class=\"secret\">([^<]+)<"))) << added->body;
    const std::string given = m.str(1);
    EXPECT_EQ(head.post("/clinic/specialists", "form=" + sessionToken(head) + "&name=" + formEscape("Dr C"))->status,
              400)
        << "a taken name";
    EXPECT_EQ(head.post("/clinic/specialists", "form=bad&name=" + formEscape("Dr D"))->status, 403);

    ClinicClient c(proc.port(), "127.0.0.5");
    ASSERT_NO_FATAL_FAILURE(firstSignIn(c, "Dr C", given));
    EXPECT_EQ(c.get("/clinic/specialists")->status, 404);
    // A new one-time password from the browser: the old one and the sessions end.
    const std::string list = head.get("/clinic/specialists")->body;
    // Nothing but one input may stand between the form's action and the button naming Dr C, so the
    // number cannot come from another specialist's form.
    ASSERT_TRUE(std::regex_search(list, m,
                                  std::regex("action=\"/clinic/specialists/(\\d+)/reset\"[^<]*<input[^>]*><"
                                             "button type=\"submit\">Issue one for Dr C")))
        << list;
    const auto reset = head.post("/clinic/specialists/" + m.str(1) + "/reset", "form=" + sessionToken(head));
    ASSERT_EQ(reset->status, 200);
    std::smatch again;
    ASSERT_TRUE(std::regex_search(reset->body, again, std::regex("class=\"secret\">([^<]+)<")));
    // A redirect where a live session would get the page: the reset ended the session c was
    // holding.
    EXPECT_EQ(c.get("/clinic/players")->status, 303);
    EXPECT_EQ(head.post("/clinic/specialists/9999/reset", "form=" + sessionToken(head))->status, 404);
    ClinicClient c2(proc.port(), "127.0.0.6");
    EXPECT_EQ(c2.signIn("Dr C", OWN_PASSWORD)->status, 401);
    ClinicClient c3(proc.port(), "127.0.0.7");
    // The new password works once more as a one-time one: it leads to choosing an own password,
    // not to the players.
    EXPECT_EQ(c3.signIn("Dr C", again.str(1))->get_header_value("Location"), "/clinic/password");
    // An administrator added from the browser is one.
    const auto admin =
        head.post("/clinic/specialists", "form=" + sessionToken(head) + "&name=" + formEscape("Head Two") + "&admin=1");
    ASSERT_EQ(admin->status, 200);
    ASSERT_TRUE(std::regex_search(admin->body, m, std::regex("class=\"secret\">([^<]+)<")));
    ClinicClient two(proc.port(), "127.0.0.8");
    ASSERT_NO_FATAL_FAILURE(firstSignIn(two, "Head Two", m.str(1)));
    // The same page answered 404 to Dr C, so a 200 shows that the admin field took effect.
    EXPECT_EQ(two.get("/clinic/specialists")->status, 200);
    const std::string csv = head.get("/clinic/audit.csv")->body;
    for (const char* action : {",add specialist,", ",new one-time password,", ",add administrator,"})
        EXPECT_NE(csv.find(action), std::string::npos) << action;
    EXPECT_EQ(csv.find(given), std::string::npos) << "no password in the audit";
}

// Runs both tests once for each engine that storeEngines() gives, with engineName making the
// suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ClinicJourneyTestOnEngines, storeEngines(), engineName);
