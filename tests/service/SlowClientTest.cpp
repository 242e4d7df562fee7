// Slow and greedy clients against the real service binary on loopback: everyone else is
// still answered, a request that takes too long to arrive is cut off, and a stop does not
// wait on them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/Amf0.h"
#include "service/Store.h"
#include "testing/LoopbackSocket.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using Clock = std::chrono::steady_clock;

namespace {

// A connection from a chosen loopback address that sends its request a line at a time.
int slowConnection(const std::string& from, int port) {
    const int s = connectFromLoopback(from, port);
    if (s < 0) return -1;
    const std::string start = "POST /api.php HTTP/1.1\r\nHost: x\r\n";
    (void)!::send(s, start.data(), start.size(), MSG_NOSIGNAL);
    return s;
}

// Whether the service has closed this connection (or refused it outright).
bool closedByService(int s) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char buffer[512];
    return ::recv(s, buffer, sizeof buffer, MSG_DONTWAIT) <= 0 || (p.revents & (POLLHUP | POLLERR));
}

// A hundred clients that each send one header line every few seconds, for as long as the
// service keeps them.
class SlowAttack {
public:
    SlowAttack(int port, const std::vector<std::string>& addresses) {
        for (int i = 0; i < 100; ++i) _sockets.push_back(slowConnection(addresses[i % addresses.size()], port));
        _dribbler = std::thread([this] {
            for (int n = 0; !_done; ++n) {
                for (int s : _sockets) {
                    const std::string line = "X-Slow-" + std::to_string(n) + ": 1\r\n";
                    if (s >= 0) (void)!::send(s, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                for (int t = 0; t < 30 && !_done; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~SlowAttack() {
        _done = true;
        _dribbler.join();
        for (int s : _sockets)
            if (s >= 0) ::close(s);
    }
    int open() const {
        int n = 0;
        for (int s : _sockets) n += s >= 0 && !closedByService(s);
        return n;
    }

private:
    std::vector<int> _sockets;
    std::atomic<bool> _done{false};
    std::thread _dribbler;
};

std::vector<std::string> addresses(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

struct Attack {
    const char* name;
    std::vector<std::string> from;
    // Test names show the attack by name, not its bytes (which change from build to build).
    friend void PrintTo(const Attack& a, std::ostream* os) { *os << a.name; }
};

std::string attackName(const ::testing::TestParamInfo<Attack>& attack) { return attack.param.name; }

class SlowClientTest : public ::testing::TestWithParam<Attack> {
protected:
    TempDir dir;
    std::string db = dir.file("service.sqlite");
};

TEST_P(SlowClientTest, othersAreAnsweredPromptlyAndTheSlowAreCutOffAtTheDeadline) {
    const std::string code = addPlayer(db, "Eli Example", "2017-01-20", 2);
    ServiceProcess proc(db);
    SlowAttack attack(proc.port(), GetParam().from);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    for (int probe = 0; probe < 5; ++probe) {
        const auto start = Clock::now();
        const HttpResult check = httpGet(proc.url("/api/index.php/ZorevodazAvurOvazadu/apiCheck"));
        const HttpResult upload =
            httpPost(proc.url("/api.php"), "application/x-www-form-urlencoded",
                     oldLogForm({session(code, JAN_1 + probe * DAY_MS, {game("L", 1, JAN_1, 2, 1)})}));
        // Held back by the attack, an answer would wait for the ten-second read deadline;
        // half of it is the line, so that a slow machine does not fail the test.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "probe " << probe;
        EXPECT_EQ(check.status, 200);
        EXPECT_EQ(upload.status, 200) << upload.body;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // Every request that has not arrived whole within ten seconds has lost its connection.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    EXPECT_EQ(attack.open(), 0);
    EXPECT_EQ(proc.stop(), 0);
    service::Store store(db);
    EXPECT_EQ(store.report(code)->sessions, 5u);
}

TEST_P(SlowClientTest, aStopDuringTheAttackIsPromptAndKeepsEveryAnsweredUpload) {
    const std::string code = addPlayer(db, "Eli Example", "2017-01-20", 2);
    ServiceProcess proc(db);
    SlowAttack attack(proc.port(), GetParam().from);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const HttpResult upload = httpPost(proc.url("/api.php"), "application/x-www-form-urlencoded",
                                       oldLogForm({session(code, JAN_1, {game("L", 1, JAN_1, 2, 1)})}));
    ASSERT_EQ(upload.status, 200) << upload.body;

    const auto start = Clock::now();
    EXPECT_EQ(proc.stop(), 0);
    // A stop that waited on the slow clients would take their ten-second deadline.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    service::Store store(db);
    EXPECT_EQ(store.report(code)->sessions, 1u);
}

INSTANTIATE_TEST_SUITE_P(Attacks, SlowClientTest,
                         ::testing::Values(Attack{"OneAddress", {"127.0.0.2"}},
                                           Attack{"ManyAddresses", addresses("127.0.1.", 100)}),
                         attackName);

class GatewayTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(GatewayTestOnEngines, aPacketIsServedForItsFirstHundredCallsAndTheRestAreRefused) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const std::string code = addPlayer(db, "Eli Example", "2017-01-20", 2);
    ServiceProcess proc(db);
    rt::Amf0::Packet request;
    for (int i = 0; i < 13'000; ++i)
        request.messages.push_back(rt::Amf0::Message{"ZorevodazAvurOvazadu/sendData", "/r",
                                                     rt::Value::list({code, 3, i, nullptr, nullptr, nullptr})});
    const std::string body = rt::Amf0::encodePacket(request);
    ASSERT_LT(body.size(), std::size_t{1} << 20);

    const HttpResult r = httpPost(proc.url("/api/index.php"), "application/x-amf", body);
    ASSERT_EQ(r.status, 200);
    const rt::Amf0::DecodedPacket reply = rt::Amf0::decodePacket(r.body);
    ASSERT_TRUE(reply.ok()) << reply.error;
    ASSERT_EQ(reply.packet.messages.size(), 13'000u);
    for (std::size_t i = 0; i < reply.packet.messages.size(); ++i) {
        const rt::Amf0::Message& m = reply.packet.messages[i];
        if (i < 100) {
            ASSERT_EQ(m.targetUri, "/r/onResult") << i;
        } else {
            ASSERT_EQ(m.targetUri, "/r/onStatus") << i;
            ASSERT_EQ(m.body.get("code").toText(), "Service.TooManyCalls") << i;
        }
    }
    EXPECT_EQ(proc.stop(), 0);
    service::Store store(db);
    EXPECT_EQ(store.report(code)->progressUploads, 100u);
}

INSTANTIATE_TEST_SUITE_P(Engines, GatewayTestOnEngines, storeEngines(), engineName);

}  // namespace
