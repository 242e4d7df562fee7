// The service speaking TLS itself, with a private CA and certificates made here by openssl:
// the game's client talks both generations to it when it trusts that CA, refuses it when it
// does not, and a SIGHUP puts a new certificate in place.
#include <curl/curl.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/Settings.h"
#include "runtime/net/HttpClient.h"
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

// Starts the service as its own process with a certificate signed by a throwaway CA and talks to
// it over HTTPS on 127.0.0.1. The fixture adds a player and makes two unrelated authorities, serve
// starts the process with one of them, and exchange or headersOf makes one request trusting a
// chosen CA file. The uploading tests stop the process first and then open the same database
// through service::Store to count the sessions kept. The suite runs once for each engine that
// storeEngines gives.
const char* const FORM = "application/x-www-form-urlencoded";

// A CA and a certificate it signed for 127.0.0.1, as PEM files in `dir`.
struct Authority {
    // Paths, not PEM text: a client is told to trust ca, and the service is started with cert and
    // key. The CA's own key is not listed but stays in the directory as name-ca-key.pem, where the
    // hangup test picks it up.
    std::string ca, cert, key;
};

// Returns void because ASSERT_EQ leaves its function by a bare return. The arguments must begin
// with the subcommand, which names the failed step in the message.
void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> line{"/usr/bin/openssl"};
    line.insert(line.end(), args.begin(), args.end());
    const CommandResult r = runProgram(line);
    ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
}

// Runs openssl three times in an order that each step needs: a self-signed CA, then a key and
// signing request for the server, then the CA's signature on that request. The name prefixes each
// file, so several authorities can share one directory.
Authority makeAuthority(TempDir& dir, const std::string& name) {
    Authority a{dir.file(name + "-ca.pem"), dir.file(name + "-cert.pem"), dir.file(name + "-key.pem")};
    const std::string caKey = dir.file(name + "-ca-key.pem"), request = dir.file(name + ".csr"),
                      extensions = dir.file(name + ".ext");
    // Both key pairs are made with these options. With -nodes the keys are written unencrypted, so
    // neither openssl nor the service has to be given a passphrase.
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> caArgs{"req", "-x509"};
    caArgs.insert(caArgs.end(), ec.begin(), ec.end());
    caArgs.insert(caArgs.end(), {"-keyout", caKey, "-out", a.ca, "-days", "2", "-subj", "/CN=" + name + " test CA"});
    openssl(caArgs);
    std::vector<std::string> requestArgs{"req"};
    requestArgs.insert(requestArgs.end(), ec.begin(), ec.end());
    requestArgs.insert(requestArgs.end(), {"-keyout", a.key, "-out", request, "-subj", "/CN=127.0.0.1"});
    openssl(requestArgs);
    {
        // The tests address the service by IP, so the certificate needs an IP entry; a DNS entry
        // does not match an address. The file must be closed before the signing step reads it.
        std::FILE* f = std::fopen(extensions.c_str(), "w");
        std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\n", f);
        std::fclose(f);
    }
    openssl({"x509", "-req", "-in", request, "-CA", a.ca, "-CAkey", caKey, "-CAcreateserial", "-out", a.cert, "-days",
             "2", "-extfile", extensions});
    return a;
}

// One exchange through the game's own client, trusting `caFile` (the system's store when empty).
rt::HttpClient::Response exchange(const std::string& method, const std::string& url, const std::string& caFile,
                                  const std::string& contentType = {}, const std::string& body = {}) {
    // A new client for each call, so an exchange starts from one that has sent nothing before.
    rt::HttpClient client;
    rt::HttpClient::Request request;
    request.method = method;
    request.url = url;
    request.contentType = contentType;
    request.body = body;
    request.caFile = caFile;
    request.timeoutMs = 20'000;
    rt::HttpClient::Response got;
    bool done = false;
    client.send(request, [&](const rt::HttpClient::Response& r) {
        got = r;
        done = true;
    });
    // The loop is bounded so that a missing answer fails the check below and does not hang the
    // test: 2000 rounds of 10 add up to the request's own 20'000.
    for (int i = 0; i < 2000 && !done; ++i) client.poll(10);
    EXPECT_TRUE(done) << url;
    return got;
}

// libcurl takes a return value other than the number of bytes offered as an error and ends the
// transfer, so this returns the full product. The data has no terminating zero, hence the explicit
// length. `into` must point to a std::string.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// The header block of a GET, through libcurl trusting `caFile`; empty when it failed.
std::string headersOf(const std::string& url, const std::string& caFile, long tlsVersion = CURL_SSLVERSION_DEFAULT) {
    CURL* e = curl_easy_init();
    std::string headers, body;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    // Options are passed through a variadic call, so numbers must really be long, as tlsVersion
    // and 20L are.
    curl_easy_setopt(e, CURLOPT_SSLVERSION, tlsVersion);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &headers);
    // The body is gathered only to keep it off standard output, where libcurl writes it by
    // default.
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, 20L);
    const CURLcode rc = curl_easy_perform(e);
    curl_easy_cleanup(e);
    // Headers that arrived before a failure are dropped, so an empty result means the transfer
    // failed. An HTTP error status is still CURLE_OK here and returns its headers.
    return rc == CURLE_OK ? headers : std::string();
}

class TlsServiceTest : public ::testing::TestWithParam<service::Engine> {
protected:
    void SetUp() override {
        TP_NEED_DATABASE(database);
        code = addPlayer(db, "Eli Example", "2017-01-20", 2);
        ours = makeAuthority(dir, "ours");
        stranger = makeAuthority(dir, "stranger");
    }

    std::unique_ptr<ServiceProcess> serve(const std::string& api, const Authority& a) {
        return std::make_unique<ServiceProcess>(db, api,
                                                std::vector<std::string>{"--tls-cert", a.cert, "--tls-key", a.key});
    }

    std::string https(const ServiceProcess& proc, const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(proc.port()) + path;
    }

    TempDir dir;
    TestDatabase database{GetParam()};
    // Must stay declared after database, whose location it reads while the fixture is being
    // constructed.
    std::string db = database.location();
    std::string code;
    Authority ours, stranger;
};

TEST_P(TlsServiceTest, bothGenerationsAreServedToAClientThatTrustsTheCa) {
    // Each generation gets its own process, one after the other, on the same database.
    for (const char* api : {"old", "new"}) {
        auto proc = serve(api, ours);
        const auto check = exchange("GET", https(*proc, "/api/index.php/ZorevodazAvurOvazadu/apiCheck"), ours.ca);
        ASSERT_TRUE(check.completed()) << check.error;
        // The path is served by the old generation only. A 404 still counts as completed, because
        // the exchange itself took place.
        EXPECT_EQ(check.status, std::string(api) == "old" ? 200 : 404);
        // The second round logs one day later, so the two sessions do not start at the same time.
        const std::int64_t day = JAN_1 + (std::string(api) == "old" ? 0 : DAY_MS);
        const auto upload = std::string(api) == "old"
                                ? exchange("POST", https(*proc, "/api.php"), ours.ca, FORM,
                                           oldLogForm({session(code, day, {game("L", 1, day, 3, 2)})}))
                                : exchange("POST", https(*proc, "/api/game/log/create"), ours.ca, "application/json",
                                           newLogBody(session(code, day, {game("R", 1, day, 3, 2)})));
        ASSERT_TRUE(upload.completed()) << api << ": " << upload.error;
        EXPECT_EQ(upload.status, 200) << upload.body;
        const auto signIn = exchange("POST", https(*proc, "/api/game/authenticate"), ours.ca, FORM,
                                     "code=" + code + "&applicationCode=towerPals");
        ASSERT_TRUE(signIn.completed()) << signIn.error;
        EXPECT_NE(signIn.body.find("\"success\":true"), std::string::npos) << signIn.body;
        EXPECT_EQ(proc->stop(), 0);
    }
    service::Store store(db);
    // One session from each of the two rounds makes 2.
    EXPECT_EQ(store.report(code)->sessions, 2u);
}

TEST_P(TlsServiceTest, pagesSendHstsAndSecureCookiesAndOldProtocolsAreRefused) {
    auto proc = serve("new", ours);
    const std::string headers = headersOf(https(*proc, "/clinic/sign-in"), ours.ca);
    ASSERT_FALSE(headers.empty());
    EXPECT_NE(headers.find("Strict-Transport-Security: max-age="), std::string::npos) << headers;
    const auto cookie = headers.find("Set-Cookie: ");
    ASSERT_NE(cookie, std::string::npos) << headers;
    // Looks only at the text from the first Set-Cookie to the end of its line, so a match
    // elsewhere in the headers cannot pass for the cookie's own attribute.
    EXPECT_NE(headers.substr(cookie, headers.find('\n', cookie) - cookie).find("; Secure"), std::string::npos)
        << headers;
    // The first constant sets the lowest version and the second the highest, which together pin
    // the client to TLS 1.1. The empty result stands for a failed transfer.
    EXPECT_TRUE(headersOf(https(*proc, "/clinic/sign-in"), ours.ca,
                          static_cast<long>(CURL_SSLVERSION_TLSv1_1) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_1))
                    .empty());
    EXPECT_EQ(proc->stop(), 0);
}

TEST_P(TlsServiceTest, theGameRefusesAServiceItCannotVerifyAndNothingIsStored) {
    auto proc = serve("old", ours);
    // The same kind of upload that the first test sees stored, so finding no session at the end
    // comes from the refusals and not from a bad log.
    const std::string form = oldLogForm({session(code, JAN_1, {game("L", 1, JAN_1, 3, 2)})});
    const struct {
        const char* what;
        std::string ca;
    } cases[] = {
        {"the system's store", ""},
        {"another CA", stranger.ca},
    };
    for (const auto& c : cases) {
        const auto r = exchange("POST", https(*proc, "/api.php"), c.ca, FORM, form);
        // Asks for SecurityFailure in particular; a service that was merely down would also leave
        // the exchange incomplete.
        EXPECT_EQ(r.outcome, rt::HttpClient::Outcome::SecurityFailure) << c.what << ": " << r.status << " " << r.error;
    }
    // Plain HTTP to it is no exchange either.
    EXPECT_FALSE(exchange("POST", proc->url("/api.php"), "", FORM, form).completed());
    EXPECT_EQ(proc->stop(), 0);
    service::Store store(db);
    // The player was added in SetUp, so a report exists and its session count is zero.
    EXPECT_EQ(store.report(code)->sessions, 0u);
}

TEST_P(TlsServiceTest, theGameTrustsTheCaNamedOnItsCommandLineOrInItsSettingsFile) {
    auto proc = serve("new", ours);
    const std::string url = https(*proc, "/api/game/authenticate");
    const std::string configDir = dir.file("config");
    std::filesystem::create_directories(configDir);
    {
        std::FILE* f = std::fopen((configDir + "/settings.json").c_str(), "w");
        std::fputs(("{\"caFile\": \"" + ours.ca + "\"}").c_str(), f);
        std::fclose(f);
    }
    // Each args is a whole command line, program name first. The directory "none" is never
    // created, so those cases find no settings file. In the last case the file names the right CA,
    // so the refusal shows that the command line wins.
    const struct {
        const char* where;
        std::vector<std::string> args;
        bool trusted;
    } cases[] = {
        {"nowhere", {"towerpals", "--config-dir=" + dir.file("none")}, false},
        {"command line", {"towerpals", "--config-dir=" + dir.file("none"), "--ca-file=" + ours.ca}, true},
        {"settings file", {"towerpals", "--config-dir=" + configDir}, true},
        {"command line over the file", {"towerpals", "--config-dir=" + configDir, "--ca-file=" + stranger.ca}, false},
    };
    // The current settings are shared by the whole process, so they are put back after the loop
    // for the tests that follow.
    const rt::Settings saved = rt::Settings::current();
    for (const auto& c : cases) {
        std::vector<const char*> argv;
        // The pointers refer to strings held in cases, which outlive the load call.
        for (const auto& a : c.args) argv.push_back(a.c_str());
        // Ends with a null pointer like a real environment, and its HOME keeps the user's own
        // directory out of the result.
        const char* const environment[] = {"HOME=/nonexistent", nullptr};
        rt::Settings::setCurrent(rt::Settings::load(static_cast<int>(argv.size()), argv.data(), environment));
        rt::HttpClient client;
        rt::HttpClient::Response got;
        bool done = false;
        // No CA file is passed here, so the one in use can only come from the settings made
        // current above.
        client.postForm(url, {{"code", code}, {"applicationCode", "towerPals"}},
                        [&](const rt::HttpClient::Response& r) {
                            got = r;
                            done = true;
                        });
        for (int i = 0; i < 2000 && !done; ++i) client.poll(10);
        ASSERT_TRUE(done) << c.where;
        EXPECT_EQ(got.completed(), c.trusted) << c.where << ": " << got.error;
        if (!c.trusted) {
            EXPECT_EQ(got.outcome, rt::HttpClient::Outcome::SecurityFailure) << c.where;
        }
    }
    rt::Settings::setCurrent(saved);
    EXPECT_EQ(proc->stop(), 0);
}

TEST_P(TlsServiceTest, aHangupPutsTheNewCertificateInPlaceAndABrokenOneIsNotTaken) {
    auto proc = serve("old", ours);
    const std::string check = "/api/index.php/ZorevodazAvurOvazadu/apiCheck";
    ASSERT_TRUE(exchange("GET", https(*proc, check), ours.ca).completed());
    // The files change under the same names, as a renewal writes them.
    std::filesystem::copy_file(stranger.cert, ours.cert, std::filesystem::copy_options::overwrite_existing);
    // Certificate and key are both replaced before the signal, because they are only usable as a
    // matching pair.
    std::filesystem::copy_file(stranger.key, ours.key, std::filesystem::copy_options::overwrite_existing);
    // Changing the files alone must have no effect: the old certificate is still served until the
    // signal comes.
    EXPECT_TRUE(exchange("GET", https(*proc, check), ours.ca).completed()) << "read again before the hangup";
    proc->signal(SIGHUP);
    bool renewed = false;
    // The signal is handled in the other process at its own time, so the test keeps trying: up to
    // 100 attempts with 50 ms between them, about 5 s besides the exchanges. Until the change,
    // each attempt fails because the stranger's CA did not sign the old certificate.
    for (int i = 0; i < 100 && !renewed; ++i) {
        renewed = exchange("GET", https(*proc, check), stranger.ca).completed();
        if (!renewed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(renewed);
    EXPECT_EQ(exchange("GET", https(*proc, check), ours.ca).outcome, rt::HttpClient::Outcome::SecurityFailure);
    // A key that does not belong to the certificate keeps the one in use.
    std::filesystem::copy_file(dir.file("ours-ca-key.pem"), ours.key,
                               std::filesystem::copy_options::overwrite_existing);
    proc->signal(SIGHUP);
    // A refused reload changes nothing that could be waited for, so this is a fixed pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto still = exchange("GET", https(*proc, check), stranger.ca);
    EXPECT_TRUE(still.completed()) << still.error;
    EXPECT_TRUE(proc->alive());
    EXPECT_EQ(proc->stop(), 0);
    // Shows that the reload was tried and turned down; the exchange above would also succeed if
    // the signal had been ignored.
    EXPECT_NE(proc->errors().find("TLS reload failed"), std::string::npos) << proc->errors();
}

INSTANTIATE_TEST_SUITE_P(Engines, TlsServiceTest, storeEngines(), engineName);

}  // namespace
