// Requests addressed to a host name the service is not known by (a rebinding name of another
// site) are answered 421 on every route but the API check; a service beyond loopback must be
// told its names.
#include <gtest/gtest.h>
#include <httplib.h>

#include "service/AllowedHosts.h"
#include "testing/ClinicClient.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

TEST(AllowedHostsTest, readsHostHeadersAsBrowsersSendThem) {
    const service::AllowedHosts hosts("127.0.0.1", {"Clinic.Example.org", "[2001:db8::5]"});
    // A name must match as a whole, whatever its case, with an optional final dot and an optional
    // numeric port. A known name at the front of a longer one does not count, text after the colon
    // that is not a number spoils the header, and an IPv6 address needs its closing bracket with
    // nothing but a port behind it.
    const struct {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:8765", true},
        {"localhost:8765", true},
        {"LOCALHOST", true},
        {"localhost.:8765", true},
        {"[::1]:8765", true},
        {"clinic.example.org", true},
        {"clinic.example.org:443", true},
        {"[2001:db8::5]:8765", true},
        {"evil.example:8765", false},
        {"clinic.example.org.evil.example", false},
        {"localhost:8765@evil.example", false},
        {"localhost:port", false},
        {"[::1", false},
        {"[::1]x", false},
        {"127.0.0.2:8765", false},
        {"", false},
        {":8765", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hosts.allows(c.host), c.allowed) << c.host;
    // The bound address counts, bare or bracketed.
    EXPECT_TRUE(service::AllowedHosts("::1", {}).allows("[::1]:1"));
    EXPECT_TRUE(service::AllowedHosts("127.0.0.5", {}).allows("127.0.0.5:80"));
}

class AllowedHostsTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(AllowedHostsTestOnEngines, aForeignHostHears421EverywhereButTheApiCheck) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const std::string password = addSpecialist(db, "Dr Ada");
    // The level -1 given here is looked for at the end; a level upload that got through would have
    // replaced it.
    const std::string code = addPlayer(db, "Mia", "2019-05-02", -1, "Dr Ada");
    ServiceProcess proc(db, "old", {"--public-host", "clinic.example.org"});
    const std::string port = std::to_string(proc.port());
    // Pages, a static file, form and JSON uploads, the older endpoints and a path that does not
    // exist. The last must also hear 421, not 404, so the host is judged before the route is
    // looked up.
    const struct {
        const char* method;
        std::string path, type, body;
    } routes[] = {
        {"GET", "/clinic/sign-in", "", ""},
        {"POST", "/clinic/sign-in", "application/x-www-form-urlencoded", "name=Dr+Ada&password=x"},
        {"GET", "/clinic/players/" + code, "", ""},
        {"GET", "/clinic/style.css", "", ""},
        {"POST", "/api/game/authenticate", "application/x-www-form-urlencoded",
         "code=" + code + "&applicationCode=towerPals"},
        {"POST", "/api/game/level/create", "application/json",
         "{\"code\":\"" + code + "\",\"level\":\"1\",\"score\":\"1\"}"},
        {"POST", "/api/game/log/create", "application/json", "{}"},
        {"POST", "/api.php", "application/x-www-form-urlencoded", "action=storedata&data=x"},
        {"POST", "/api/index.php", "application/x-amf", "x"},
        {"GET", "/no/such/route", "", ""},
    };
    for (const std::string& host : {"evil.example:" + port, "127.0.0.1.nip.example:" + port, std::string("")}) {
        for (const auto& r : routes) {
            // The connection goes to the loopback address in every case and only the Host header
            // differs, which is how a browser arrives after a rebinding name has resolved to this
            // machine.
            httplib::Client c("127.0.0.1", proc.port());
            // The Origin agrees with the Host, so comparing these two with each other would not
            // refuse the request; the list of names has to.
            httplib::Headers h{{"Host", host}, {"Origin", "http://" + host}};
            const auto res = std::string(r.method) == "GET" ? c.Get(r.path, h) : c.Post(r.path, h, r.body, r.type);
            ASSERT_TRUE(res) << host << " " << r.path;
            EXPECT_EQ(res->status, 421) << host << " " << r.path;
            // A refused request must not start a session either.
            EXPECT_EQ(res->get_header_value("Set-Cookie"), "") << host << " " << r.path;
        }
        httplib::Client c("127.0.0.1", proc.port());
        // The one exempt route: it answers 200 under the same foreign names.
        const auto check = c.Get("/api/index.php/ZorevodazAvurOvazadu/apiCheck", {{"Host", host}});
        ASSERT_TRUE(check);
        EXPECT_EQ(check->status, 200) << host;
    }
    // Its own names are answered, the public one included; nothing was signed in or stored.
    for (const std::string& host :
         {"127.0.0.1:" + port, "localhost:" + port, std::string("clinic.example.org"), "[::1]:" + port}) {
        httplib::Client c("127.0.0.1", proc.port());
        const auto res = c.Get("/clinic/sign-in", {{"Host", host}});
        ASSERT_TRUE(res) << host;
        EXPECT_EQ(res->status, 200) << host;
    }
    const auto authenticated = httpPost(proc.url("/api/game/authenticate"), "application/x-www-form-urlencoded",
                                        "code=" + code + "&applicationCode=towerPals");
    EXPECT_EQ(authenticated.status, 200);
    EXPECT_NE(authenticated.body.find("\"level\":-1"), std::string::npos) << "no progress was stored";
    // The sign-in with the wrong password "x" was turned away by its host before the password was
    // looked at, so the right one still leads on with a redirect.
    EXPECT_EQ(ClinicClient(proc.port()).signIn("Dr Ada", password)->status, 303) << "no failed sign-in counted";
}

TEST(AllowedHostsTest, beyondLoopbackTheServiceMustBeToldItsNames) {
    TempDir dir;
    // Listening on all interfaces gives no name to expect in the Host header, so the command ends
    // with exit code 2 and asks for one. It has to do so before it opens the port, hence the check
    // that "listening" was not printed.
    const auto r = runService({"serve", "--bind", "0.0.0.0", "--port", "0", "--db", dir.file("service.sqlite")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("needs --public-host NAME"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Engines, AllowedHostsTestOnEngines, storeEngines(), engineName);
