#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/net/HttpClient.h"

namespace tp::testing {

// A real HTTP server on a free 127.0.0.1 port, for the length of one test.
class LoopbackServer {
public:
    LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>(), "http") {}
    ~LoopbackServer() {
        // Stopping first makes the listen call return; without it the join would wait forever.
        _server->stop();
        if (_thread.joinable()) _thread.join();
    }

    // An HTTPS server with the given PEM certificate and key.
    static std::unique_ptr<LoopbackServer> tls(const std::string& certFile, const std::string& keyFile) {
        return std::unique_ptr<LoopbackServer>(
            new LoopbackServer(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str()), "https"));
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *_server; }
    int port() const { return _port; }
    std::string url(const std::string& path = "") const {
        return _scheme + "://127.0.0.1:" + std::to_string(_port) + path;
    }

private:
    LoopbackServer(std::unique_ptr<httplib::Server> server, std::string scheme)
        : _server(std::move(server)), _scheme(std::move(scheme)) {
        // Binding happens on the constructing thread, so the port is known before the listener
        // starts.
        _port = _server->bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server->listen_after_bind(); });
        while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::unique_ptr<httplib::Server> _server;
    std::string _scheme;
    int _port = 0;
    std::thread _thread;
};

// Polls until `done` holds or `limitMs` passes; true when it holds.
inline bool pollUntil(rt::HttpClient& client, const std::function<bool()>& done, int limitMs = 5000) {
    // The limit is checked between polls, after the condition, so a condition that has come true
    // still wins past the deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (client.pending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.poll(10);
    }
    return true;
}

// A loopback port on which nothing listens (bound, then released).
inline int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 would be "any": a test must not go on with it.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (fd >= 0) ::close(fd);
    if (!bound) throw std::runtime_error("closedPort: cannot bind a loopback socket");
    return ntohs(addr.sin_port);
}

}  // namespace tp::testing
