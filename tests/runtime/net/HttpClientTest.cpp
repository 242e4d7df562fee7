/*
 * Drives the HTTP client against a real server on the loopback interface, so status codes, bodies,
 * failures and certificates cross an actual socket. A test registers its routes, starts a request
 * with a callback and then polls until the callback has counted a call, because completions are
 * delivered from polling and not from the call that starts the request. Outcomes fall into three
 * groups: completed whatever the status, failed in transport, or failed for security. The last
 * test polls nothing itself and lets the application's step deliver completions of the shared
 * client.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"
#include "runtime/net/HttpClient.h"
#include "testing/LoopbackServer.h"

using rt::HttpClient;
using tp::testing::LoopbackServer;
using tp::testing::pollUntil;

namespace {

// Records the latest response and how often the callback ran. The count is kept apart from the
// response so that a second delivery shows up instead of silently overwriting the first.
struct Catch {
    std::optional<HttpClient::Response> response;
    int calls = 0;
    // The returned function holds a plain pointer to this object, so the object must stay in
    // place, neither moved nor destroyed, for as long as the client may still run the callback.
    HttpClient::Callback callback() {
        return [this](const HttpClient::Response& r) {
            response = r;
            ++calls;
        };
    }
};

}  // namespace

TEST(HttpClient, StatusAndBodyOfAnswers) {
    LoopbackServer s;
    s.server().Get("/ok",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    s.server().Get("/down", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    // Nothing useful is at the redirect's target. A client that followed it would end with a
    // different result, so seeing 302 below proves that the redirect is handed to the caller as
    // the answer.
    s.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.1:1/elsewhere");
    });

    // A null body means that the text is not compared, as for the 404 page, whose content the
    // server chooses.
    struct Case {
        const char* path;
        long status;
        const char* body;
    };
    const Case cases[] = {
        {"/ok", 200, "hello"}, {"/missing", 404, nullptr}, {"/down", 503, "busy"}, {"/moved", 302, nullptr}};
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Catch got;
        client.get(s.url(c.path), got.callback());
        // Has to be an ASSERT: on a timeout the optional response is still empty, and the lines
        // below dereference it.
        ASSERT_TRUE(pollUntil(client, [&] { return got.calls > 0; }));
        EXPECT_EQ(got.calls, 1);
        // A 404 or 503 is still a completed exchange. Callers must look at the status as well,
        // since the outcome tells just whether an answer came back.
        EXPECT_EQ(got.response->outcome, HttpClient::Outcome::Completed);
        EXPECT_EQ(got.response->status, c.status);
        if (c.body) {
            EXPECT_EQ(got.response->body, c.body);
        }
    }
}

TEST(HttpClient, PostBodiesArriveAsSent) {
    LoopbackServer s;
    s.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "application/octet-stream");
    });
    s.server().Post("/form", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("code") + "|" + req.get_param_value("applicationCode"), "text/plain");
    });
    HttpClient client;

    // The value holds the characters that have a meaning in a form body, plus a two-byte UTF-8
    // letter. Left unescaped, the & would start a new field and the + would be read as a space.
    const HttpClient::Fields fields = {{"code", "AB 12&=+%\xC3\xA9"}, {"applicationCode", "towerPals"}};
    EXPECT_EQ(HttpClient::formEncode(fields), "code=AB%2012%26%3D%2B%25%C3%A9&applicationCode=towerPals");
    // Broken UTF-8 goes out as U+FFFD, one for each broken byte.
    EXPECT_EQ(HttpClient::formEncode({{"code", "A\xFF\xC3("}}), "code=A%EF%BF%BD%EF%BF%BD%28");
    // The same fields now go through the server's own form parser, which must give back the
    // original bytes; this checks the encoding against an independent decoder.
    Catch form;
    client.postForm(s.url("/form"), fields, form.callback());
    ASSERT_TRUE(pollUntil(client, [&] { return form.calls > 0; }));
    EXPECT_EQ(form.response->body, "AB 12&=+%\xC3\xA9|towerPals");

    // The JSON and binary posts are in flight together, and the wait below needs both, so the test
    // does not depend on which finishes first.
    Catch json;
    client.postJson(s.url("/echo"), R"({"a":1})", json.callback());
    // The length is given because the first byte is zero: built from the pointer alone, the string
    // would be empty. Five bytes go in: 00, 03, 00, FF and the letter z.
    const std::string binary("\x00\x03\x00\xFFz", 5);
    Catch raw;
    client.post(s.url("/echo"), "application/x-amf", binary, raw.callback());
    ASSERT_TRUE(pollUntil(client, [&] { return json.calls > 0 && raw.calls > 0; }));
    EXPECT_EQ(json.response->body, R"(application/json|{"a":1})");
    EXPECT_EQ(raw.response->body, "application/x-amf|" + binary);
}

TEST(HttpClient, TransportFailures) {
    LoopbackServer s;
    // Sleeps for 800 ms, well past the 200 ms limit that the timeout case sets, so the client
    // gives up first.
    s.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        res.set_content("late", "text/plain");
    });
    // The body of 5000 bytes is over the 4000 allowed by the request helper, and its length is
    // announced in the headers.
    s.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'b'), "text/plain");
    });
    // Five pieces of 1000 bytes also pass the cap of 4000, but a chunked answer announces no total
    // length. The client can notice the excess just by counting what arrives.
    s.server().Get("/bigchunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            const std::string piece(1000, 'c');
            for (int k = 0; k < 5; ++k) sink.write(piece.data(), piece.size());
            sink.done();
            return true;
        });
    });

    HttpClient client;
    // Builds a request with the small body cap. The five-second default keeps the time limit from
    // being what ends the other cases.
    auto request = [&](const std::string& url, long timeoutMs = 5000) {
        HttpClient::Request r;
        r.url = url;
        r.timeoutMs = timeoutMs;
        r.maxBodyBytes = 4000;
        return r;
    };
    struct Case {
        const char* name;
        HttpClient::Request request;
    };
    const Case cases[] = {
        {"timeout", request(s.url("/slow"), 200)},
        {"connection refused", request("http://127.0.0.1:" + std::to_string(tp::testing::closedPort()) + "/")},
        {"body over the cap", request(s.url("/big"))},
        {"chunked body over the cap", request(s.url("/bigchunked"))},
        {"malformed URL", request("http://[::1/")},
    };
    // One client serves the whole table, so each case also shows that the failure before it left
    // the client usable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catch got;
        client.send(c.request, got.callback());
        ASSERT_TRUE(pollUntil(client, [&] { return got.calls > 0; }));
        EXPECT_EQ(got.response->outcome, HttpClient::Outcome::TransportFailure);
        EXPECT_FALSE(got.response->error.empty());
        // Whatever part of a body had arrived before the failure is withheld, so a caller cannot
        // mistake a cut-off answer for a full one.
        EXPECT_TRUE(got.response->body.empty());
    }
}

TEST(HttpClient, SecurityFailures) {
    LoopbackServer s;
    s.server().Get("/",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("plain", "text/plain"); });
    HttpClient client;

    // TLS spoken to a plain HTTP port.
    Catch tls;
    // The https address passes the check on allowed URLs, so a connection is made and it is the
    // handshake that fails.
    client.get("https://127.0.0.1:" + std::to_string(s.port()) + "/", tls.callback());
    ASSERT_TRUE(pollUntil(client, [&] { return tls.calls > 0; }));
    EXPECT_EQ(tls.response->outcome, HttpClient::Outcome::SecurityFailure);

    // Refused before any traffic: reported by the next poll, never from inside the call.
    for (const char* url : {"http://192.0.2.1/api", "http://example.invalid/", "ftp://127.0.0.1/"}) {
        SCOPED_TRACE(url);
        Catch got;
        client.get(url, got.callback());
        EXPECT_EQ(got.calls, 0);
        // A single poll without waiting is enough, since a refused request has no network work to
        // wait for.
        client.poll();
        ASSERT_EQ(got.calls, 1);
        EXPECT_EQ(got.response->outcome, HttpClient::Outcome::SecurityFailure);
        EXPECT_EQ(client.pending(), 0u);
    }
}

TEST(HttpClient, CertificatesAreVerified) {
    const std::string fixtures = TP_SOURCE_DIR "/tests/runtime/net/fixtures/";
    auto s = LoopbackServer::tls(fixtures + "selfsigned-cert.pem", fixtures + "selfsigned-key.pem");
    s->server().Get("/",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    HttpClient client;
    // Fetches one URL and waits for its response. It uses EXPECT because ASSERT cannot be used in
    // a lambda that returns a value; if nothing arrives, a default response is returned for the
    // caller's checks to reject.
    auto fetch = [&](const std::string& url, const std::string& caFile) {
        HttpClient::Request r;
        r.url = url;
        r.caFile = caFile;
        Catch got;
        client.send(r, got.callback());
        EXPECT_TRUE(pollUntil(client, [&] { return got.calls > 0; }));
        return got.response.value_or(HttpClient::Response{});
    };

    // Trusted, the same server answers; so each failure below is the verification's.
    const HttpClient::Response trusted = fetch(s->url("/"), fixtures + "selfsigned-cert.pem");
    EXPECT_EQ(trusted.outcome, HttpClient::Outcome::Completed) << trusted.error;
    EXPECT_EQ(trusted.body, "secret");

    // Same server and URL, but no CA file is named, so nothing vouches for the self-signed
    // certificate.
    const HttpClient::Response untrusted = fetch(s->url("/"), "");
    EXPECT_EQ(untrusted.outcome, HttpClient::Outcome::SecurityFailure) << untrusted.error;
    // The server would answer "secret"; an empty body shows that no content is passed on from a
    // peer that failed verification.
    EXPECT_TRUE(untrusted.body.empty());

    // The certificate names 127.0.0.1 only.
    const HttpClient::Response wrongName =
        fetch("https://localhost:" + std::to_string(s->port()) + "/", fixtures + "selfsigned-cert.pem");
    EXPECT_EQ(wrongName.outcome, HttpClient::Outcome::SecurityFailure) << wrongName.error;
}

TEST(HttpClient, OnlyHttpsOrLoopbackIsAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://service.example.com/api", true},
        {"http://127.0.0.1:8765/api", true},
        {"http://127.200.3.4/", true},
        {"http://localhost:80/", true},
        {"http://LocalHost/", true},
        {"http://[::1]:8765/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"HTTPS://SERVICE.EXAMPLE.COM/", true},
        {"http://service.example.com/", false},
        {"http://10.0.0.1/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://127.0.0.1@example.com/", false},
        {"http://[::2]/", false},
        {"http://localhost.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a reason left by an earlier refusal cannot satisfy the check
        // below, which wants a reason exactly when the URL is refused.
        std::string why;
        EXPECT_EQ(HttpClient::allowedUrl(c.url, &why), c.allowed) << c.url;
        EXPECT_EQ(why.empty(), c.allowed) << c.url;
    }
}

TEST(HttpClient, CancelledRequestsAreNeverReported) {
    LoopbackServer s;
    s.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("late", "text/plain");
    });
    s.server().Get("/fast",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });

    HttpClient client;
    Catch inFlight, due, kept;
    const auto a = client.get(s.url("/slow"), inFlight.callback());
    // Gives the client a turn with the request before it is cancelled, unlike the second request,
    // which is cancelled without a poll in between.
    client.poll();
    client.cancel(a);
    // Its completion is already queued, but not yet delivered.
    const auto b = client.get("http://192.0.2.1/", due.callback());
    client.cancel(b);
    client.get(s.url("/fast"), kept.callback());
    ASSERT_TRUE(pollUntil(client, [&] { return kept.calls > 0; }));
    // Keeps polling for 500 ms, longer than the 300 ms the slow handler sleeps, so a late answer
    // to the cancelled request would have time to show up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) client.poll(10);
    EXPECT_EQ(inFlight.calls, 0);
    EXPECT_EQ(due.calls, 0);
    EXPECT_EQ(client.pending(), 0u);

    // A callback that cancels everything stops the other completions of the same poll.
    Catch second;
    // Both requests below are refused at once, so their completions are due in the same poll. The
    // first callback cancels while the client is still delivering, and the second must then be
    // dropped.
    int first = 0;
    client.get("http://192.0.2.1/", [&](const HttpClient::Response&) {
        ++first;
        client.cancelAll();
    });
    client.get("http://192.0.2.2/", second.callback());
    client.poll();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second.calls, 0);

    // Destroying the client with requests in flight reports nothing and holds nothing.
    auto alive = std::make_shared<int>(0);
    {
        HttpClient scoped;
        scoped.get(s.url("/slow"), [alive](const HttpClient::Response&) { ++*alive; });
        scoped.poll();
    }
    EXPECT_EQ(*alive, 0);
    // The callback owned a copy of the pointer. A count back at one proves that the client
    // destroyed the callback, not just that it did not run it.
    EXPECT_EQ(alive.use_count(), 1);
}

TEST(HttpClient, CallbacksMayStartRequests) {
    LoopbackServer s;
    s.server().Get("/n", [](const httplib::Request&, httplib::Response& res) { res.set_content("n", "text/plain"); });
    HttpClient client;
    int refused = 0;
    Catch chained;
    // Runs inside the client's delivery and starts two requests from there, one refused at once
    // and one that goes to the server. Adding requests must not disturb the delivery in progress.
    client.get(s.url("/n"), [&](const HttpClient::Response&) {
        client.get("http://192.0.2.1/", [&](const HttpClient::Response&) { ++refused; });
        client.get(s.url("/n"), chained.callback());
    });
    ASSERT_TRUE(pollUntil(client, [&] { return chained.calls > 0 && refused > 0; }));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(chained.response->body, "n");
}

TEST(HttpClient, TheApplicationDeliversCompletionsEachFrame) {
    LoopbackServer s;
    s.server().Get("/ok",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("frame", "text/plain"); });
    s.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("late", "text/plain");
    });
    // The runtime's clock is virtual from here on, so the wait below measures its deadline with
    // the steady clock instead.
    rt::Clock::useVirtual(0);
    rt::Settings settings;
    settings.headless = true;
    auto app = std::make_unique<rt::Application>(settings);

    // True just while step() runs; the callback checks it to prove that completions arrive within
    // a frame.
    bool inFrame = false;
    Catch got;
    HttpClient::shared().get(s.url("/ok"), [&](const HttpClient::Response& r) {
        EXPECT_TRUE(inFrame);
        got.response = r;
        ++got.calls;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.calls == 0 && std::chrono::steady_clock::now() < end) {
        inFrame = true;
        app->step();
        inFrame = false;
        // Lets real time pass between frames, as the server needs it to answer and the virtual
        // clock does not supply it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(got.calls, 1);
    EXPECT_EQ(got.response->body, "frame");

    // A request still in flight when the program ends is never reported.
    auto alive = std::make_shared<int>(0);
    HttpClient::shared().get(s.url("/slow"), [alive](const HttpClient::Response&) { ++*alive; });
    app->step();
    // The shared client outlives the application, so destroying the application must itself drop
    // the pending request and release its callback.
    app.reset();
    EXPECT_EQ(HttpClient::shared().pending(), 0u);
    EXPECT_EQ(alive.use_count(), 1);
    // The clock setting is global, so it is put back for the tests that run after this one in the
    // same process.
    rt::Clock::useReal();
}
