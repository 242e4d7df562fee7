// The specialists' area through the real service binary: access, sign-in, codes, exports.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "service/Html.h"
#include "testing/ClinicClient.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

// Drives a running service process over HTTP and judges the specialists' area by statuses,
// redirects, cookies, page text and CSV bytes. The fixture fills a database with one specialist
// and one child, starts the service on it and hands each test a client that has not signed in.
// Most of the flow hangs on the account's one-time password: it opens a session good only for
// choosing a password, and after that choice the player pages and exports open. Tests that need
// records first upload a log through the game's own route, then read it back through the clinic
// pages. Markup characters in the child's name let the same checks cover escaping in HTML and
// quoting in CSV.
const char* const NAME = "Doe, \"Mia\" <b>";

// The fixture's games with presentation labels as the game writes them, a noise to the
// left and a spoken name to the right.
service::LogSession trainingDay(const std::string& code, std::int64_t day) {
    // Ten rounds for each ear, seven right on the left and four on the right. The expected
    // percentages, 70.0 and 40.0, and the index of -27.3 in the export test all come from these
    // counts, so changing them means changing those strings too.
    auto left = game("L", 3, day + 9 * 3600'000, 10, 7);
    auto right = game("R", 3, day + 9 * 3600'000, 10, 4);
    // The stimulus kind in the export follows this label: with nothing between the two underscores
    // the row says "noise", with "voice" there it says "spoken name". The fixture's own labels are
    // overwritten for that reason.
    for (auto& e : left.events) e.present = "L3_2000ms__Cow*";
    for (auto& e : right.events) e.present = "L3_2000ms_voice_Dog*";
    return session(code, day + 9 * 3600'000, {left, right});
}

// Each test gets its own fixture object, and with it its own database, service process and client,
// so a spent password or an address made to wait does not carry over into the next test. The
// parameter picks the storage engine.
class ClinicRoutesTest : public ::testing::TestWithParam<service::Engine> {
protected:
    void SetUp() override {
        TP_NEED_DATABASE(database);
        // The returned password is the one-time one, good for a single sign-in. The specialist is
        // entered before the child because the child's record names her as its specialist.
        password = addSpecialist(db, "Dr Ada");
        code = addPlayer(db, NAME, "2019-05-02", 3, "Dr Ada");
        // The access log is switched on because two tests read the service's error output: one for
        // the masked codes, one for the sign-in that was refused unchecked.
        proc = std::make_unique<ServiceProcess>(db, "new", std::vector<std::string>{"--access-log"});
        client = std::make_unique<ClinicClient>(proc->port());
    }

    void upload(const service::LogSession& s) {
        const auto r = httpPost(proc->url("/api/game/log/create"), "application/json", newLogBody(s));
        // A failed ASSERT in a helper returns from the helper only, so the calling test goes on
        // and fails again further down; the first failure reported is the one to read.
        ASSERT_EQ(r.status, 200) << r.body;
    }

    // Signs in with the one-time password and replaces it, as a new specialist does first.
    void signIn() {
        // This spends the one-time password, so a test that calls this helper has to use
        // OWN_PASSWORD for any later sign-in to the account. The two Location checks pin the
        // order: first to the password page, then to the players.
        const auto r = client->signIn("Dr Ada", password);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 303) << r->body;
        ASSERT_EQ(r->get_header_value("Location"), "/clinic/password");
        const auto changed = choosePassword(*client, OWN_PASSWORD, OWN_PASSWORD);
        ASSERT_EQ(changed->status, 303) << changed->body;
        ASSERT_EQ(changed->get_header_value("Location"), "/clinic/players");
    }

    httplib::Result choosePassword(ClinicClient& c, const std::string& chosen, const std::string& repeat,
                                   const std::string& current = {}) {
        // The page is fetched first so that the form cookie is there to copy: the post sends the
        // same value as cookie and as the "form" field. An empty `current` suits the forced first
        // change, which asks for none; a later change needs the real one.
        const auto page = c.get("/clinic/password");
        const std::string token = c.cookies["tp_clinic_form"];
        return c.post("/clinic/password", "form=" + token + "&current=" + formEscape(current) +
                                              "&password=" + formEscape(chosen) + "&repeat=" + formEscape(repeat));
    }

    // At 21 characters it lies within the 12 to 256 that the service accepts.
    static constexpr const char* OWN_PASSWORD = "a long one, of my own";

    TempDir dir;
    // Members are built in the order they are declared, so the database has to stand above `db`,
    // which asks it for its location. They are destroyed in reverse, so the client and the process
    // go before the database they work on.
    TestDatabase database{GetParam()};
    std::string db = database.location();
    std::string code, password;
    std::unique_ptr<ServiceProcess> proc;
    std::unique_ptr<ClinicClient> client;
};

}  // namespace

TEST_P(ClinicRoutesTest, nothingButTheSignInAnswersWithoutASession) {
    // Records are uploaded first so that there is something to show: without them the checks for
    // the name and the code in the answers would prove little.
    upload(trainingDay(code, JAN_1));
    // Pages send the browser to the sign-in, while the two CSV exports answer 401. The code that
    // no player has gets the same 303 as the real one, so a visitor without a session cannot learn
    // from the answer which codes exist.
    const struct {
        std::string path;
        int status;
    } cases[] = {
        {"/clinic/", 303},
        {"/clinic/players", 303},
        {"/clinic/players/" + code, 303},
        {"/clinic/players/" + code + "?from=2026-01-01", 303},
        {"/clinic/players/" + code + ".csv", 401},
        {"/clinic/players/" + code + "/daily.csv", 401},
        {"/clinic/players/ZZZZ2222", 303},
        {"/clinic/players/..%2F..%2Fetc%2Fpasswd", 303},
        {"/clinic/anything", 303},
    };
    // Three ways of having no session: no cookie, a token of the right length that was not issued,
    // and an empty value. All nine paths are tried with each, 27 requests in all.
    for (const httplib::Headers& cookie :
         {httplib::Headers{}, httplib::Headers{{"Cookie", "tp_clinic_session=" + std::string(64, 'a')}},
          httplib::Headers{{"Cookie", "tp_clinic_session="}}}) {
        for (const auto& c : cases) {
            const auto r = client->get(c.path, cookie);
            // A result without a response converts to false, and reading its status would then
            // dereference null, so this has to stop the test before the checks below.
            ASSERT_TRUE(r) << c.path;
            EXPECT_EQ(r->status, c.status) << c.path;
            if (c.status == 303) {
                EXPECT_EQ(r->get_header_value("Location"), "/clinic/sign-in") << c.path;
            }
            EXPECT_EQ(r->body.find("Mia"), std::string::npos) << c.path;
            EXPECT_EQ(r->body.find(code), std::string::npos) << c.path;
        }
    }
    const auto page = client->get("/clinic/sign-in");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<form class=\"signin\" method=\"post\""), std::string::npos);
    EXPECT_EQ(client->get("/clinic/style.css")->status, 200);
    // The game's own routes answer as before.
    EXPECT_EQ(httpGet(proc->url("/api/index.php/ZorevodazAvurOvazadu/apiCheck")).status, 404);
    EXPECT_EQ(httpPost(proc->url("/api/game/authenticate"), "application/x-www-form-urlencoded",
                       "code=" + code + "&applicationCode=towerPals")
                  .status,
              200);
}

TEST_P(ClinicRoutesTest, signInGivesAStrictHttpOnlySessionThatSignOutEnds) {
    ASSERT_EQ(client->signIn("Dr Ada", password)->status, 303);
    EXPECT_NE(client->lastSetCookies.find("tp_clinic_session="), std::string::npos);
    // The lifetime is 8 hours: 8 times 3600 is 28800 seconds.
    for (const char* attribute : {"Path=/clinic/", "HttpOnly", "SameSite=Strict", "Max-Age=28800"})
        EXPECT_NE(client->lastSetCookies.find(attribute), std::string::npos) << attribute << "\n"
                                                                             << client->lastSetCookies;
    EXPECT_EQ(client->lastSetCookies.find("Secure"), std::string::npos) << "plain HTTP on loopback";
    ASSERT_TRUE(client->cookies.count("tp_clinic_session"));
    // The password has to be chosen before the list is asked for, since a session from the
    // one-time password is only redirected to the password page.
    ASSERT_EQ(choosePassword(*client, OWN_PASSWORD, OWN_PASSWORD)->status, 303);

    const auto list = client->get("/clinic/players");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->get_header_value("Cache-Control"), "no-store");
    EXPECT_NE(list->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    // The name has to appear escaped, and the check for a raw <b> below makes sure that it does
    // not also appear unescaped elsewhere on the page.
    EXPECT_NE(list->body.find("Doe, &quot;Mia&quot; &lt;b&gt;"), std::string::npos);
    EXPECT_NE(list->body.find("/clinic/players/" + code), std::string::npos);
    EXPECT_EQ(list->body.find("<b>"), std::string::npos);
    EXPECT_NE(list->body.find("Signed in as Dr Ada"), std::string::npos);

    // Behind a TLS front end the cookies are for https only.
    ClinicClient behindTls(proc->port());
    const std::string form = behindTls.formToken();
    // The own password is used because the one-time one is already spent. The forwarded protocol
    // header is what tells the service that the browser's side of the connection is https.
    behindTls.post("/clinic/sign-in", "form=" + form + "&name=Dr+Ada&password=" + formEscape(OWN_PASSWORD),
                   {{"X-Forwarded-Proto", "https"}});
    EXPECT_NE(behindTls.lastSetCookies.find("tp_clinic_session="), std::string::npos) << behindTls.lastSetCookies;
    EXPECT_NE(behindTls.lastSetCookies.find("; Secure"), std::string::npos) << behindTls.lastSetCookies;

    // Read after the password change, which replaced the session; a token kept from the first
    // sign-in would already be dead here. It is sent by hand below, so the checks do not depend on
    // what the client still stores.
    const std::string token = client->cookies["tp_clinic_session"];
    const std::string origin = "http://127.0.0.1:" + std::to_string(proc->port());
    // The sign-out button carries a form token of its own, which is cut out of the page: the 64
    // characters that follow this marker. The marker must be found first, or the offset for substr
    // would be meaningless.
    const std::string marker = "action=\"/clinic/sign-out\"><input type=\"hidden\" name=\"form\" value=\"";
    const auto at = list->body.find(marker);
    ASSERT_NE(at, std::string::npos) << list->body;
    const std::string signOutToken = list->body.substr(at + marker.size(), 64);
    // A post that is not the page's own button leaves the session as it was.
    const struct {
        const char* why;
        std::string body;
        std::string origin;
    } refused[] = {
        {"no form token", "", origin},
        {"a wrong form token", "form=" + std::string(64, 'a'), origin},
        {"the sign-in form's token", "form=" + client->cookies["tp_clinic_form"], origin},
        {"https on plain http", "form=" + signOutToken, "https://127.0.0.1:" + std::to_string(proc->port())},
        {"another port", "form=" + signOutToken, "http://127.0.0.1:1"},
    };
    for (const auto& c : refused) {
        const auto r = client->post("/clinic/sign-out", c.body, {{"Origin", c.origin}});
        ASSERT_TRUE(r) << c.why;
        EXPECT_EQ(r->status, 403) << c.why;
        EXPECT_EQ(client->get("/clinic/players", {{"Cookie", "tp_clinic_session=" + token}})->status, 200) << c.why;
    }
    // The token that was just refused twice with a foreign origin works here, so those refusals
    // did not use it up.
    const auto out = client->post("/clinic/sign-out", "form=" + signOutToken, {{"Origin", origin}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 303);
    // The token itself is dead on the service, not just dropped by this client.
    const auto after = client->get("/clinic/players", {{"Cookie", "tp_clinic_session=" + token}});
    EXPECT_EQ(after->status, 303);
}

TEST_P(ClinicRoutesTest, refusesSignInsThatAnotherSiteOrAStaleFormSends) {
    const std::string host = "http://127.0.0.1:" + std::to_string(proc->port());
    // The first eight cases bring a valid token and differ only in where the post claims to come
    // from; the last two have the right origin but lack the token or the form content type. In the
    // user name case the text starts with this service's host and port, but what stands before an
    // @ in a URL is not the host, so comparing only the beginning would let it through.
    const struct {
        const char* why;
        bool withToken;
        httplib::Headers headers;
        std::string contentType;
    } cases[] = {
        {"another site's origin", true, {{"Origin", "http://evil.example"}}, "application/x-www-form-urlencoded"},
        {"an opaque origin", true, {{"Origin", "null"}}, "application/x-www-form-urlencoded"},
        {"a cross-site fetch", true, {{"Sec-Fetch-Site", "cross-site"}}, "application/x-www-form-urlencoded"},
        {"another site's page", true, {{"Referer", "http://evil.example/x"}}, "application/x-www-form-urlencoded"},
        {"https on plain http", true, {{"Origin", "https" + host.substr(4)}}, "application/x-www-form-urlencoded"},
        {"another port", true, {{"Origin", "http://127.0.0.1:1"}}, "application/x-www-form-urlencoded"},
        {"a page of another port",
         true,
         {{"Referer", "http://127.0.0.1:1/clinic/sign-in"}},
         "application/x-www-form-urlencoded"},
        {"the host as a user name",
         true,
         {{"Origin", "http://127.0.0.1:" + std::to_string(proc->port()) + "@evil"}},
         "application/x-www-form-urlencoded"},
        {"no form token", false, {{"Origin", host}}, "application/x-www-form-urlencoded"},
        {"not a form", true, {{"Origin", host}}, "text/plain"},
    };
    for (const auto& c : cases) {
        // A new client for each case gives it a matching token and cookie, so the oddity under
        // test is the one reason left for the 403.
        ClinicClient fresh(proc->port());
        const std::string token = fresh.formToken();
        ASSERT_FALSE(token.empty());
        std::string body = "name=Dr+Ada&password=" + formEscape(password);
        if (c.withToken) body += "&form=" + token;
        // The post goes through a plain HTTP client so that it carries the headers of the case and
        // the form cookie, with nothing added by ClinicClient's own post.
        httplib::Client raw("127.0.0.1", proc->port());
        httplib::Headers h = c.headers;
        h.emplace("Cookie", "tp_clinic_form=" + fresh.cookies["tp_clinic_form"]);
        const auto r = raw.Post("/clinic/sign-in", h, body, c.contentType);
        ASSERT_TRUE(r) << c.why;
        EXPECT_EQ(r->status, 403) << c.why;
        EXPECT_EQ(r->get_header_value("Set-Cookie").find("tp_clinic_session"), std::string::npos) << c.why;
    }
    // A token from another form does not match this one's cookie.
    ClinicClient a(proc->port()), b(proc->port());
    a.formToken();
    const std::string other = b.formToken();
    const auto r = a.post("/clinic/sign-in", "form=" + other + "&name=Dr+Ada&password=" + formEscape(password));
    EXPECT_EQ(r->status, 403);
    // The same post from this site's own form signs in.
    const auto ok = client->signIn("Dr Ada", password);
    EXPECT_EQ(ok->status, 303);
}

TEST_P(ClinicRoutesTest, theOneTimePasswordOpensOnlyItsOwnReplacement) {
    upload(trainingDay(code, JAN_1));
    const auto first = client->signIn("Dr Ada", password);
    ASSERT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/clinic/password");
    // Until it is replaced, nothing of the records shows.
    for (const std::string& path :
         {std::string("/clinic/players"), "/clinic/players/" + code, std::string("/clinic/x")}) {
        const auto r = client->get(path);
        EXPECT_EQ(r->status, 303) << path;
        EXPECT_EQ(r->get_header_value("Location"), "/clinic/password") << path;
    }
    // A download answers 401 at this stage too, just as it does without a session, while the pages
    // above redirect.
    EXPECT_EQ(client->get("/clinic/players/" + code + ".csv")->status, 401);

    // The middle pair is 19 characters long and differs only in the case of its last letter, so it
    // passes the length rule and tests the comparison alone. The others match but lie outside the
    // length limits, at 5 and 300 characters.
    const struct {
        std::string chosen, repeat;
        int status;
        const char* says;
    } refusals[] = {
        {"short", "short", 400, "12 to 256 characters"},
        {"long enough, really", "long enough, reallY", 400, "The two passwords differ."},
        {std::string(300, 'x'), std::string(300, 'x'), 400, "12 to 256 characters"},
    };
    for (const auto& c : refusals) {
        const auto r = choosePassword(*client, c.chosen, c.repeat);
        EXPECT_EQ(r->status, c.status) << c.chosen;
        EXPECT_NE(r->body.find(c.says), std::string::npos) << c.chosen;
    }
    const auto page = client->get("/clinic/password");
    // Token and passwords are all right here and only the origin is foreign. Had the change gone
    // through, the password would be chosen already and the forced change below, which sends no
    // current one, would be refused.
    const auto crossSite =
        client->post("/clinic/password",
                     "form=" + client->cookies["tp_clinic_form"] + "&password=" + formEscape(OWN_PASSWORD) +
                         "&repeat=" + formEscape(OWN_PASSWORD),
                     {{"Origin", "http://evil.example"}});
    EXPECT_EQ(crossSite->status, 403);

    const auto ok = choosePassword(*client, OWN_PASSWORD, OWN_PASSWORD);
    EXPECT_EQ(ok->status, 303);
    EXPECT_EQ(client->get("/clinic/players/" + code)->status, 200);
    // The failed try comes from an address of its own, because a failure makes its address wait
    // and the sign-in just below must be answered at once.
    EXPECT_EQ(ClinicClient(proc->port(), "127.0.0.7").signIn("Dr Ada", password)->status, 401);
    ClinicClient again(proc->port());
    const auto own = again.signIn("Dr Ada", OWN_PASSWORD);
    EXPECT_EQ(own->status, 303);
    EXPECT_EQ(own->get_header_value("Location"), "/clinic/players");
}

TEST_P(ClinicRoutesTest, aChangeEndsTheAccountsOtherSessionsAndTheOneTimePasswordWorksOnce) {
    upload(trainingDay(code, JAN_1));
    // The printed password leaked: someone else signs in with it first...
    ClinicClient other(proc->port());
    ASSERT_EQ(other.signIn("Dr Ada", password)->status, 303);
    const std::string otherToken = other.cookies["tp_clinic_session"];
    // ...and it is spent: the specialist's own try is refused like a wrong password.
    ClinicClient latecomer(proc->port(), "127.0.0.8");
    const auto spent = latecomer.signIn("Dr Ada", password);
    EXPECT_EQ(spent->status, 401);
    EXPECT_FALSE(latecomer.cookies.count("tp_clinic_session"));

    // Whoever holds the one-time session chooses the password; that session ends, and the
    // browser that changed it gets a fresh one.
    const auto page = other.get("/clinic/password");
    EXPECT_EQ(page->body.find("name=\"current\""), std::string::npos) << "a forced change asks for no current one";
    ASSERT_EQ(choosePassword(other, OWN_PASSWORD, OWN_PASSWORD)->status, 303);
    EXPECT_NE(other.cookies["tp_clinic_session"], otherToken);
    // The old token is sent by hand through another client, because the browser that made the
    // change has already swapped its cookie for the new one.
    EXPECT_EQ(client->get("/clinic/players", {{"Cookie", "tp_clinic_session=" + otherToken}})->status, 303);
    EXPECT_EQ(other.get("/clinic/players/" + code)->status, 200);

    // A second browser signed in with the chosen password loses its session when the first
    // changes it again, which takes the current password.
    ASSERT_EQ(client->signIn("Dr Ada", OWN_PASSWORD)->status, 303);
    ASSERT_EQ(client->get("/clinic/players/" + code)->status, 200);
    const auto form = other.get("/clinic/password");
    EXPECT_NE(form->body.find("<label>Current password<input name=\"current\" type=\"password\""), std::string::npos)
        << form->body;
    // (Each guess from an address of its own: a second one straight after would only wait.)
    int desk = 20;
    for (const std::string& wrong : {std::string(), std::string("not my password")}) {
        ClinicClient guesser(proc->port(), "127.0.0." + std::to_string(desk++));
        // The guesser takes over the whole cookie set, so it acts within the same session and
        // differs only in its address. The refusal is then about the current password and not
        // about a missing session.
        guesser.cookies = other.cookies;
        const auto r = choosePassword(guesser, "the next one, please", "the next one, please", wrong);
        EXPECT_EQ(r->status, 400) << wrong;
        EXPECT_NE(r->body.find("Not changed: the current password is not right."), std::string::npos) << wrong;
    }
    // A refused change must end no session; this one ends only after the successful change on the
    // next line.
    EXPECT_EQ(client->get("/clinic/players/" + code)->status, 200);
    ASSERT_EQ(choosePassword(other, "the next one, please", "the next one, please", OWN_PASSWORD)->status, 303);
    EXPECT_EQ(other.get("/clinic/players/" + code)->status, 200);
    const auto ended = client->get("/clinic/players/" + code);
    EXPECT_EQ(ended->status, 303);
    EXPECT_EQ(ended->get_header_value("Location"), "/clinic/sign-in");
    EXPECT_EQ(client->get("/clinic/players/" + code + ".csv")->status, 401);
    EXPECT_EQ(ClinicClient(proc->port()).signIn("Dr Ada", "the next one, please")->status, 303);
}

TEST_P(ClinicRoutesTest, aFailedSignInMakesItsAddressWaitWithoutTellingWhichNamesExist) {
    // The page of a refusal from `from`, its form token and the name typed back left out.
    const auto refusal = [&](const std::string& from, const std::string& name, const std::string& typed) {
        // Each try starts with an empty cookie set, so the address is the only thing that ties one
        // failure to the next.
        ClinicClient c(proc->port(), from);
        const auto r = c.signIn(name, typed);
        EXPECT_FALSE(c.cookies.count("tp_clinic_session")) << name;
        std::string body = r->body;
        const std::string token = c.cookies["tp_clinic_form"];
        // Token and typed name are the parts that differ between any two tries; once they are cut
        // out, the pages for a known and an unknown name can be compared as whole strings. The
        // name is searched for in its escaped form, as the page shows it. An empty string is
        // skipped because find would match it at position 0 for ever.
        for (const std::string& s : {token, service::Html::escaped(name)})
            for (std::size_t at; !s.empty() && (at = body.find(s)) != std::string::npos;) body.erase(at, s.size());
        return std::tuple{r->status, r->get_header_value("Retry-After"), body};
    };
    // Three failures, each once the last one's wait is over: the third makes the address
    // wait 4 s, time enough to be sure the next try comes too soon. A name with an account
    // and one without, side by side.
    using Refusal = decltype(refusal("", "", ""));
    const auto run = [&](const std::string& from, const std::string& name, std::vector<Refusal>& seen) {
        // The first two pauses are 100 ms longer than waits of 1 s and 2 s, so the second and
        // third tries are still checked and get a 401. After the third there is no pause, so the
        // fourth falls inside the 4 s wait.
        for (const int pause : {1100, 2100, 0}) {
            seen.push_back(refusal(from, name, "not-the-password"));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        seen.push_back(refusal(from, name, password));
    };
    std::vector<Refusal> ada, nobody;
    // The two runs use different addresses, so neither makes the other wait, and each fills its
    // own vector, so they need no lock. Running side by side they also take about 3 s instead of
    // 6.
    std::thread other([&] { run("127.0.0.4", "Dr Nobody", nobody); });
    run("127.0.0.3", "Dr Ada", ada);
    other.join();
    ASSERT_EQ(ada.size(), 4u);
    ASSERT_EQ(nobody.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(ada[i]), 401) << i;
        EXPECT_NE(std::get<2>(ada[i]).find("The name or the password is not right."), std::string::npos) << i;
        // Status, Retry-After and the stripped page must all be equal; a difference in any of them
        // would tell a visitor whether the name has an account.
        EXPECT_EQ(ada[i], nobody[i]) << i;
    }
    // Straight after, that address is not even checked: the right password waits too, and
    // is told for how long. The unknown name is answered alike.
    for (const auto* soon : {&ada[3], &nobody[3]}) {
        EXPECT_EQ(std::get<0>(*soon), 429);
        const std::string after = std::get<1>(*soon);
        EXPECT_TRUE(after == "1" || after == "2" || after == "3" || after == "4") << after;
        EXPECT_NE(std::get<2>(*soon).find("Please wait " + after + " second"), std::string::npos);
    }
    // Elsewhere the specialist is let in at once.
    ClinicClient elsewhere(proc->port(), "127.0.0.5");
    EXPECT_EQ(elsewhere.signIn("Dr Ada", password)->status, 303);
    // The trace, for whoever runs the service, tells the wait apart.
    proc->stop();
    EXPECT_NE(proc->errors().find("refused unchecked: too soon after failed sign-ins"), std::string::npos);
}

TEST_P(ClinicRoutesTest, playerPathsTakeOnlyCodes) {
    upload(trainingDay(code, JAN_1));
    signIn();
    std::string lower = code;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The order of the checks shows in the statuses: text that cannot be a code gives 400, a
    // well-formed code without a player gives 404. Seven characters of the real code plus "%24", a
    // dollar sign once decoded, make eight, so length alone would not refuse it. The thirtieth of
    // February has the right shape but is no day, and a range without training is an ordinary
    // page, not an error.
    const struct {
        std::string path;
        int status;
        std::string shows;
    } cases[] = {
        {"/clinic/players/" + code, 200, "<h1>Doe, &quot;Mia&quot; &lt;b&gt;</h1>"},
        {"/clinic/players/" + lower, 200, "<h1>Doe"},
        {"/clinic/players/ZZZZ2222", 404, "No player has that code."},
        {"/clinic/players/ZZZZ2222.csv", 404, "No player has that code."},
        {"/clinic/players/ABC", 400, "eight letters and digits"},
        {"/clinic/players/", 400, "eight letters and digits"},
        {"/clinic/players/" + code.substr(0, 7) + "%24", 400, "eight letters and digits"},
        {"/clinic/players/" + code.substr(0, 7) + "'", 400, "eight letters and digits"},
        {"/clinic/players/..%2F..%2Fetc%2Fpasswd", 400, "eight letters and digits"},
        {"/clinic/players/%3Cscript%3E", 400, "eight letters and digits"},
        {"/clinic/players/" + code + "/more", 400, "eight letters and digits"},
        {"/clinic/players/" + code + "%2Fdaily.csv%00", 400, "eight letters and digits"},
        {"/clinic/players/" + code + "?from=yesterday", 400, "YYYY-MM-DD"},
        {"/clinic/players/" + code + "?to=2026-02-30", 400, "YYYY-MM-DD"},
        {"/clinic/players/" + code + "?from=2027-01-01&to=2027-01-31", 200,
         "No training was logged from 2027-01-01 to 2027-01-31."},
        {"/clinic/nowhere", 404, "There is no such page."},
    };
    for (const auto& c : cases) {
        const auto r = client->get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        EXPECT_NE(r->body.find(c.shows), std::string::npos) << c.path << "\n" << r->body.substr(0, 2000);
        EXPECT_EQ(r->body.find("<script>"), std::string::npos) << c.path;
    }
    // The trace shows the codes masked, never whole.
    proc->stop();
    const std::string trace = proc->errors();
    EXPECT_EQ(trace.find(code), std::string::npos) << trace;
    // Two characters of the code stay readable and six become asterisks. Text that is not a code
    // is replaced as a whole, so nothing typed into the path reaches the trace.
    EXPECT_NE(trace.find("GET /clinic/players/" + code.substr(0, 2) + "****** 200"), std::string::npos) << trace;
    EXPECT_NE(trace.find("GET /clinic/players/(not a code) 400"), std::string::npos) << trace;
}

TEST_P(ClinicRoutesTest, pageAndCsvExportsCarryTheUploadedLog) {
    upload(trainingDay(code, JAN_1));
    // The second upload lies two days after the first, which leaves an empty day between them and
    // lets the daily export below be cut to one day.
    upload(trainingDay(code, JAN_1 + 2 * DAY_MS));
    signIn();
    const auto page = client->get("/clinic/players/" + code);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    // The index is right minus left over their sum: with 8 and 14 correct of 20 each, -6 / 22
    // gives -27.3 percent, negative for the left ear. The interval includes zero, hence the
    // wording "no clear ear advantage".
    for (const char* part : {"id=\"plot-days-t\"", "id=\"plot-li-t\"", "id=\"plot-overlap-t\"",
                             "<td class=\"text\">2026-01-01</td>", "<td class=\"text\">2026-01-03</td>",
                             "-27.3 (95 % interval -60.5 to +14.1): no clear ear advantage", "spoken name"})
        EXPECT_NE(page->body.find(part), std::string::npos) << part;
    EXPECT_EQ(page->body.find("<script"), std::string::npos);

    const auto events = client->get("/clinic/players/" + code + ".csv");
    ASSERT_TRUE(events);
    EXPECT_EQ(events->status, 200);
    EXPECT_EQ(events->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(events->get_header_value("Content-Disposition"), "attachment; filename=\"" + code + "-events.csv\"");
    std::vector<std::string> lines;
    // Splits at CRLF and keeps only lines that end in one, so a last line without its ending would
    // be missing from the count.
    for (std::size_t at = 0, next; (next = events->body.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(events->body.substr(at, next - at));
    // Two days of two ears with ten presentations each make 40 rows, plus the header.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0].rfind("player_code,player_name,session_start,", 0), 0u);
    // The name holds a comma and quotes, so CSV wraps it in quotes and doubles the inner ones,
    // while <b> stays as it is because this is not HTML. rfind with position 0 can match only at
    // the start, which makes it a prefix test.
    EXPECT_EQ(lines[1].rfind(code + ",\"Doe, \"\"Mia\"\" <b>\",2026-01-01 09:00:00,towerPals,L,3,noise,0.00,", 0), 0u)
        << lines[1];

    // Ten rounds two seconds apart: 18 s from the first to the last, then 1.5 s to its answer.
    const auto daily = client->get("/clinic/players/" + code + "/daily.csv?from=2026-01-02");
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->status, 200);
    // The start date drops the first day, so a single row is left. The 19.5 s of play are 0.325
    // minutes, shown as 0.3, and the index is (40 - 70) / 110, or -27.3.
    EXPECT_EQ(daily->body, std::string("player_code,player_name,day,left_presented,left_correct,left_percent,"
                                       "right_presented,right_correct,right_percent,laterality_index,play_minutes,"
                                       "left_not_heard_in_full,right_not_heard_in_full\r\n") +
                               code + ",\"Doe, \"\"Mia\"\" <b>\",2026-01-03,10,7,70.0,10,4,40.0,-27.3,0.3,0,0\r\n");
}

TEST_P(ClinicRoutesTest, anAbsurdMetricReachesTheExportWholeAndNoOverlapGroup) {
    auto day = trainingDay(code, JAN_1);
    // Neither value fits a signed 64-bit integer, whose range ends near 9.22e18 on both sides, so
    // grouping overlaps by way of such a conversion would overflow. games[0] is the left ear and
    // games[1] the right, in the order trainingDay passes them.
    day.games[0].events[0].metric = 1e300;
    day.games[1].events[0].metric = -9.5e18;
    upload(day);
    signIn();
    const auto events = client->get("/clinic/players/" + code + ".csv");
    ASSERT_EQ(events->status, 200);
    EXPECT_NE(events->body.find(",L,3,noise,1.00e+300,2026-01-01 "), std::string::npos) << events->body;
    EXPECT_NE(events->body.find(",R,3,spoken name,-9500000000000000000.00,2026-01-01 "), std::string::npos)
        << events->body;
    // Each character must be printable ASCII or part of a line ending, so a number formatted past
    // its buffer or cut short by a stray byte would show up here.
    for (const char c : events->body)
        ASSERT_TRUE(c == '\r' || c == '\n' || (c >= ' ' && c <= '~')) << static_cast<int>(c);
    const auto page = client->get("/clinic/players/" + code);
    ASSERT_EQ(page->status, 200);
    const auto overlap = page->body.find("<section id=\"overlap\">");
    // Only the overlap section is searched, because the other tables on the page have rows that
    // open with the same cell markup and would be counted too.
    const std::string section = page->body.substr(overlap, page->body.find("</section>", overlap) - overlap);
    // The fixture's five overlaps, each ear's absurd first presentation in none of them.
    std::size_t rows = 0;
    for (std::size_t at = 0; (at = section.find("<tr><td class=\"text\">", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, 5u) << section;
    // Each ear normally has two presentations at overlap 0.00, and the first of each was given the
    // absurd value. One is left for either ear, and the left one was answered correctly, hence 1,
    // 1 and 100.0 %.
    EXPECT_NE(section.find("<td class=\"text\">0.00</td><td>1</td><td>1</td><td>100.0 %</td><td>1</td>"),
              std::string::npos)
        << section;
    EXPECT_EQ(section.find("e+"), std::string::npos) << section;
}

TEST_P(ClinicRoutesTest, anotherSpecialistsChildAnswersAsAnUnknownCode) {
    upload(trainingDay(code, JAN_1));
    // Specialist and children are added while the service is already running, so it has to read
    // them from the database and not from a list made at its start.
    const std::string otherPassword = addSpecialist(db, "Dr Bea");
    const std::string theirs = addPlayer(db, "Bea's child", "2018-01-01", -1, "Dr Bea");
    const std::string nobodys = addPlayer(db, "Nobody's child", "2018-01-01");
    signIn();
    const auto list = client->get("/clinic/players");
    EXPECT_NE(list->body.find(code), std::string::npos);
    for (const std::string& hidden : {theirs, nobodys}) {
        EXPECT_EQ(list->body.find(hidden), std::string::npos) << hidden;
        for (const std::string& path : {"/clinic/players/" + hidden, "/clinic/players/" + hidden + ".csv",
                                        "/clinic/players/" + hidden + "/daily.csv"}) {
            const auto r = client->get(path);
            EXPECT_EQ(r->status, 404) << path;
            // "/clinic/players/" has 16 characters and a code 8, so substr(24) leaves the ending:
            // nothing, ".csv" or "/daily.csv". The answer must equal, byte for byte, the one for a
            // code no player has, or it would reveal that the child exists.
            EXPECT_EQ(r->body, client->get("/clinic/players/ZZZZ2222" + path.substr(24))->body) << path;
        }
    }
    ClinicClient bea(proc->port());
    ASSERT_EQ(bea.signIn("Dr Bea", otherPassword)->status, 303);
    ASSERT_EQ(choosePassword(bea, OWN_PASSWORD, OWN_PASSWORD)->status, 303);
    EXPECT_EQ(bea.get("/clinic/players/" + code)->status, 404);
    EXPECT_EQ(bea.get("/clinic/players/" + code + ".csv")->status, 404);
    // Without this check the two 404s above could also come from a session that sees no players at
    // all.
    EXPECT_EQ(bea.get("/clinic/players/" + theirs)->status, 200);
}

// Runs each test above once per storage engine; the engine reaches the fixture through GetParam,
// and engineName supplies the ending of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ClinicRoutesTest, storeEngines(), engineName);
