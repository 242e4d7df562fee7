#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/WebReply.h"
#include "service/WebRequest.h"

namespace service {

// The service's HTTP side on one event loop: connections waiting for a request cost a socket
// and a little memory, never a thread; the routes' work runs on a small pool. Holds a cap per
// client address, a deadline on each request's arrival, and a stop that does not wait on
// what clients do.
class HttpCore {
public:
    struct Limits {
        int perAddress = 48;
        std::size_t maxBody = 1 << 20;
        std::size_t maxHeader = 64 << 10;
        // From the connection's start or its last answer until the next request is in, headers
        // and body.
        std::chrono::milliseconds requestDeadline{10'000};
        std::chrono::milliseconds writeDeadline{5'000};
        std::chrono::milliseconds stopGrace{1'200};  // for answers already under way
        int workers = 0;                             // the routes' pool; 0: one per core
        int backlog = 512;
    };
    struct Handlers {
        // Looks at a request before its body is read; an answer given ends the connection
        // after it, the body unread.
        std::function<std::optional<WebReply>(const WebRequest&)> screen;
        // Answers a request, on the pool.
        std::function<WebReply(WebRequest&)> answer;
        // The answer to a request that could not be read whole (status 400, 413 or 431).
        std::function<WebReply(const WebRequest&, int status)> refuse;
        // As each answer goes out, with the time from the request read whole to its answer ready.
        std::function<void(const WebRequest&, const WebReply&, std::chrono::nanoseconds took)> answered;
    };
    struct Counts {
        std::atomic<long> open{0};    // connections
        std::atomic<long> queued{0};  // requests read and waiting for the pool
    };

    HttpCore(Limits limits, Handlers handlers);
    ~HttpCore();
    HttpCore(const HttpCore&) = delete;
    HttpCore& operator=(const HttpCore&) = delete;

    // Binds and listens; the port bound, or -1 when it cannot.
    int bind(const std::string& address, int port);
    // Serves until stop(); returns within a moment of it, every answer given by then out.
    void run();
    // Safe from any thread.
    void stop();

    // Serves TLS 1.2 or later with this certificate chain and key (PEM) from now on; empty
    // when they are taken, else why not.
    std::string useTls(const std::string& certFile, const std::string& keyFile);
    // Reads the same files again for the connections that come next; the old ones stay
    // in use when that fails. Safe from any thread.
    std::string reloadTls();
    bool tls() const;

    const Counts& counts() const { return _counts; }

    struct State;

private:
    std::unique_ptr<State> _state;
    Counts _counts;
};

}  // namespace service
