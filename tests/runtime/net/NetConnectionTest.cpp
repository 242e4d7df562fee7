/*
 * Exercises remoting calls from end to end: arguments are encoded as an AMF0 packet, posted over
 * HTTP to a small service in the test, and the reply is matched to its call. Polling the
 * HttpClient that a connection was given is what delivers its replies. A reply is a result, a
 * fault sent by the service, or a failure when no usable answer came. The last test covers
 * connections that end before or during delivery.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "runtime/net/Amf0.h"
#include "runtime/net/NetConnection.h"
#include "testing/LoopbackServer.h"

using rt::Amf0;
using rt::HttpClient;
using rt::NetConnection;
using rt::Value;
using tp::testing::LoopbackServer;
using tp::testing::pollUntil;

namespace {

// Encodes a packet with a single message. The target says which call is answered and how, and the
// message expects no reply itself, hence the "null" response address.
std::string answer(const std::string& target, const Value& body) {
    Amf0::Packet p;
    p.messages.push_back({target, "null", body});
    return Amf0::encodePacket(p);
}

// A remoting service: "echo" answers its arguments, "fail" a fault, "other" a reply to a
// call never made; "/garbled" and "/error" answer no packet at all.
void serveRemoting(LoopbackServer& s, std::string* seenContentType = nullptr) {
    // The pointer is captured by value, so the string it names must stay alive while requests are
    // being served.
    s.server().Post("/gateway", [seenContentType](const httplib::Request& req, httplib::Response& res) {
        if (seenContentType) *seenContentType = req.get_header_value("Content-Type");
        const Amf0::DecodedPacket in = Amf0::decodePacket(req.body);
        // Takes exactly one message per packet and answers 400 otherwise, so tests that make
        // several calls also depend on each call going out in its own request.
        if (!in.ok() || in.packet.messages.size() != 1) {
            res.status = 400;
            return;
        }
        // The reply's target is built from the response address that the caller sent: for "/1", a
        // result goes to "/1/onResult" and a fault to "/1/onStatus".
        const Amf0::Message& m = in.packet.messages[0];
        std::string out;
        if (m.targetUri == "svc/echo")
            out = answer(m.responseUri + "/onResult", m.body);
        else if (m.targetUri == "svc/fail")
            out =
                answer(m.responseUri + "/onStatus", Value::record({{"code", "Server.Error"}, {"description", "boom"}}));
        else
            out = answer("/999/onResult", Value(1));
        res.set_content(out, NetConnection::CONTENT_TYPE);
    });
    s.server().Post("/garbled", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not amf</html>", "text/html");
    });
    s.server().Post("/error", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
}

// Holds the last reply and the number of calls. The responder points back to this object, which
// must therefore outlive the calls it is given to.
struct Catch {
    std::optional<NetConnection::Reply> reply;
    int calls = 0;
    NetConnection::Responder responder() {
        return [this](const NetConnection::Reply& r) {
            reply = r;
            ++calls;
        };
    }
};

}  // namespace

TEST(NetConnection, ResultsAndFaults) {
    LoopbackServer s;
    std::string contentType;
    serveRemoting(s, &contentType);
    HttpClient client;
    NetConnection nc(client);
    nc.connect(s.url("/gateway"));

    Catch echo, fault;
    // Two calls are open at once on one connection, and each reply must reach its own responder.
    nc.call("svc/echo", {"AB123456", 7, Value::record({{"k", true}})}, echo.responder());
    nc.call("svc/fail", {}, fault.responder());
    ASSERT_TRUE(pollUntil(client, [&] { return echo.calls && fault.calls; }));

    EXPECT_EQ(contentType, "application/x-amf");
    EXPECT_EQ(echo.reply->outcome, NetConnection::Outcome::Result);
    // The arguments travel as one list, so the echoed value is a list of three and not the first
    // argument alone.
    EXPECT_TRUE(echo.reply->value.deepEquals(Value::list({"AB123456", 7, Value::record({{"k", true}})})))
        << echo.reply->value.debugString();
    EXPECT_EQ(fault.reply->outcome, NetConnection::Outcome::Fault);
    // The error text comes from the description in the fault, while the value keeps the whole
    // record, including its code.
    EXPECT_EQ(fault.reply->error, "boom");
    EXPECT_EQ(fault.reply->value.get("code").text(), "Server.Error");
}

TEST(NetConnection, FailuresWithoutAUsableAnswer) {
    LoopbackServer s;
    serveRemoting(s);
    HttpClient client;
    struct Case {
        const char* name;
        std::string url;
        const char* command;
        bool security;
    };
    // Just the last case counts as a security failure: its address is refused before any traffic.
    // The first gets a well-formed packet, but addressed to "/999", which must not be taken for
    // the answer.
    const Case cases[] = {
        {"reply to another call", s.url("/gateway"), "svc/other", false},
        {"not a packet", s.url("/garbled"), "svc/echo", false},
        {"HTTP 500", s.url("/error"), "svc/echo", false},
        {"not connected", "", "svc/echo", false},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(tp::testing::closedPort()) + "/gateway", "svc/echo",
         false},
        {"plain http off this machine", "http://192.0.2.7/gateway", "svc/echo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetConnection nc(client);
        // An empty URL stands for a connection on which connect() was not called.
        if (!c.url.empty()) nc.connect(c.url);
        Catch got;
        nc.call(c.command, {1}, got.responder());
        // Even failures known at once, such as a missing connection, wait for a poll, so a
        // responder does not run inside call().
        EXPECT_EQ(got.calls, 0);
        ASSERT_TRUE(pollUntil(client, [&] { return got.calls > 0; }));
        EXPECT_EQ(got.reply->outcome, NetConnection::Outcome::Failure);
        EXPECT_FALSE(got.reply->error.empty());
        EXPECT_EQ(got.reply->securityFailure, c.security);
    }

    // Arguments that cannot be written fail the same way.
    NetConnection nc(client);
    nc.connect(s.url("/gateway"));
    Value cyclic = Value::list();
    cyclic.push(cyclic);
    Catch got;
    nc.call("svc/echo", {cyclic}, got.responder());
    // Emptied before the first poll, and yet the call must fail. The arguments are therefore
    // written during call(); written later, the list would be empty and the echo would succeed.
    cyclic.asList().clear();
    ASSERT_TRUE(pollUntil(client, [&] { return got.calls > 0; }));
    EXPECT_EQ(got.reply->outcome, NetConnection::Outcome::Failure);
}

TEST(NetConnection, ClosedOrDestroyedConnectionsReportNothing) {
    LoopbackServer s;
    serveRemoting(s);
    HttpClient client;

    Catch closed;
    NetConnection nc(client);
    nc.connect(s.url("/gateway"));
    nc.call("svc/echo", {1}, closed.responder());
    nc.call("svc/echo", {2}, closed.responder());
    nc.close();
    // Checked without a poll in between: close() itself must withdraw both requests from the
    // client.
    EXPECT_EQ(client.pending(), 0u);

    // A responder may destroy its own connection.
    auto owned = std::make_unique<NetConnection>(client);
    owned->connect(s.url("/gateway"));
    int replies = 0;
    // The connection is destroyed while it is delivering this reply, so the delivery code must not
    // touch it once the responder has returned.
    owned->call("svc/echo", {3}, [&](const NetConnection::Reply&) {
        ++replies;
        owned.reset();
    });
    ASSERT_TRUE(pollUntil(client, [&] { return replies > 0; }));
    // Checked after the client has been polled for the third call, so replies to the closed
    // connection had a chance to be delivered by mistake.
    EXPECT_EQ(closed.calls, 0);
    EXPECT_EQ(owned, nullptr);
}
