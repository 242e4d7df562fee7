// Hundreds of keep-alive clients at once against the real service binary on loopback: all of
// them are answered, every answered upload is stored and every stored one answered, and a
// stop in the middle of it is prompt and loses no answered upload.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "service/Store.h"
#include "testing/LoopbackSocket.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using Clock = std::chrono::steady_clock;

namespace {

// A keep-alive HTTP/1.1 connection from a chosen loopback address, sending uploads one after
// another on the same socket.
class KeepAliveClient {
public:
    KeepAliveClient(const std::string& from, int port) : _socket(connectFromLoopback(from, port)) {
        if (_socket < 0) return;
        const int yes = 1;
        ::setsockopt(_socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        timeval wait{20, 0};
        ::setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~KeepAliveClient() {
        if (_socket >= 0) ::close(_socket);
    }
    KeepAliveClient(const KeepAliveClient&) = delete;
    KeepAliveClient& operator=(const KeepAliveClient&) = delete;

    bool connected() const { return _socket >= 0; }

    // The status of the answer (0 when the connection failed) and its body.
    std::pair<int, std::string> post(const std::string& path, const std::string& type, const std::string& body) {
        if (_socket < 0) return {0, {}};
        const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
                                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(_socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return {0, {}};
            sent += static_cast<std::size_t>(n);
        }
        std::size_t headerEnd;
        while ((headerEnd = _in.find("\r\n\r\n")) == std::string::npos)
            if (!receive()) return {0, {}};
        const std::string head = _in.substr(0, headerEnd);
        const int status = head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(head.c_str() + 9) : 0;
        const auto lengthAt = head.find("Content-Length: ");
        const std::size_t length =
            lengthAt == std::string::npos ? 0 : std::strtoul(head.c_str() + lengthAt + 16, nullptr, 10);
        while (_in.size() < headerEnd + 4 + length)
            if (!receive()) return {0, {}};
        std::string answer = _in.substr(headerEnd + 4, length);
        _in.erase(0, headerEnd + 4 + length);
        return {status, std::move(answer)};
    }

private:
    bool receive() {
        char buffer[4096];
        const ssize_t n = ::recv(_socket, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        _in.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int _socket = -1;
    std::string _in;
};

constexpr int ADDRESSES = 10;

std::string sourceAddress(int client) { return "127.0.3." + std::to_string(1 + client % ADDRESSES); }

class ServiceLoadTest : public ::testing::TestWithParam<service::Engine> {
protected:
    void SetUp() override {
        TP_NEED_DATABASE(database);
        service::Store store(db);
        for (int i = 0; i < ADDRESSES; ++i)
            codes.push_back(store.addPlayer("P" + std::to_string(i), "2018-01-01", 0).code);
    }

    // A client's n-th upload: a session of its own, so that each stored one is told apart.
    std::string upload(int client, int n) const {
        const std::int64_t day = JAN_1 + (static_cast<std::int64_t>(client) * 1000 + n) * DAY_MS;
        return oldLogForm({session(codes[static_cast<std::size_t>(client % ADDRESSES)], day,
                                   {game("L", 1, day, 2, 1), game("R", 1, day, 2, 2)})});
    }

    std::size_t storedSessions() {
        service::Store store(db);
        std::size_t sessions = 0;
        for (const auto& code : codes) sessions += store.report(code)->sessions;
        return sessions;
    }

    TempDir dir;
    TestDatabase database{GetParam()};
    std::string db = database.location();
    std::vector<std::string> codes;
};

bool storedAnswer(const std::pair<int, std::string>& answer) {
    return answer.first == 200 && answer.second.find("<success>1</success>") != std::string::npos;
}

TEST_P(ServiceLoadTest, everyOneOfHundredsOfOpenConnectionsIsAnsweredAndEveryAnswerIsStored) {
    // Far more connections than a thread per connection would serve, all open together and
    // idle while the others upload.
    constexpr int CLIENTS = 320, UPLOADS = 3;
    ServiceProcess proc(db);
    std::atomic<int> failed{0}, answered{0}, connected{0};
    std::barrier allOpen(CLIENTS);
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c)
        clients.emplace_back([&, c] {
            KeepAliveClient client(sourceAddress(c), proc.port());
            connected += client.connected();
            allOpen.arrive_and_wait();
            for (int n = 0; n < UPLOADS; ++n) {
                if (storedAnswer(client.post("/api.php", "application/x-www-form-urlencoded", upload(c, n))))
                    ++answered;
                else
                    ++failed;
            }
            // Held open until everyone is done: the idle ones must not stand in the way.
            allOpen.arrive_and_wait();
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(connected.load(), CLIENTS);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(answered.load(), CLIENTS * UPLOADS);
    EXPECT_EQ(proc.stop(), 0);
    EXPECT_EQ(storedSessions(), static_cast<std::size_t>(answered.load()));
}

TEST_P(ServiceLoadTest, aStopUnderLoadIsPromptAndKeepsEveryAnsweredUpload) {
    constexpr int CLIENTS = 200, MAX_UPLOADS = 200;
    ServiceProcess proc(db);
    std::atomic<int> answered{0}, started{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c)
        clients.emplace_back([&, c] {
            KeepAliveClient client(sourceAddress(c), proc.port());
            for (int n = 0; n < MAX_UPLOADS; ++n) {
                ++started;
                if (!storedAnswer(client.post("/api.php", "application/x-www-form-urlencoded", upload(c, n)))) return;
                ++answered;
            }
        });
    while (answered < CLIENTS) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const auto start = Clock::now();
    EXPECT_EQ(proc.stop(), 0);
    // The stop's own bound is two seconds; the line leaves room for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    for (auto& t : clients) t.join();
    EXPECT_LT(answered.load(), CLIENTS * MAX_UPLOADS) << "the load ended before the stop";
    // Each client has at most one upload stored whose answer it never got.
    const std::size_t stored = storedSessions();
    EXPECT_GE(stored, static_cast<std::size_t>(answered.load()));
    EXPECT_LE(stored, static_cast<std::size_t>(answered.load() + CLIENTS));
}

INSTANTIATE_TEST_SUITE_P(Engines, ServiceLoadTest, storeEngines(), engineName);

}  // namespace
