#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/Function.h"

namespace rt {

// HTTP requests on libcurl's multi interface. Nothing runs on another thread: poll(), called
// once per frame on the main thread, moves the transfers on and delivers every completion
// (and only there). HTTPS certificates are verified; plain HTTP is refused, without any
// traffic, unless the host is a loopback address (127.0.0.0/8, ::1, localhost). Redirects are
// not followed (a 3xx comes back as the status). A cancelled request is never reported.
class HttpClient {
public:
    enum class Outcome {
        Completed,         // an answer arrived: see status and body
        TransportFailure,  // no answer: refused, unreachable, timed out, broken, too large
        SecurityFailure,   // TLS or certificate failure, or a URL refused for its scheme or host
    };

    struct Response {
        Outcome outcome = Outcome::TransportFailure;
        long status = 0;
        std::string body;
        std::string error;  // what went wrong, for the trace
        bool completed() const { return outcome == Outcome::Completed; }
    };

    using Callback = Function<void(const Response&)>;
    using RequestId = std::uint64_t;
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string method = "GET";  // "GET" or "POST"
        std::string url;
        std::string contentType;  // POST only
        std::string body;         // POST only
        long connectTimeoutMs = 10'000;
        long timeoutMs = 30'000;
        std::size_t maxBodyBytes = 4 * 1024 * 1024;
        // PEM file of the certificates to trust instead of the system's (a private CA).
        std::string caFile;
    };

    HttpClient();
    ~HttpClient();  // cancels everything in flight
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The application's client, polled by the frame loop.
    static HttpClient& shared();

    RequestId send(Request request, Callback done);
    RequestId get(const std::string& url, Callback done);
    RequestId postForm(const std::string& url, const Fields& fields, Callback done);
    RequestId postJson(const std::string& url, std::string json, Callback done);
    RequestId post(const std::string& url, const std::string& contentType, std::string body, Callback done);

    // Delivers a ready-made response at the next poll, like a completion (for failures found
    // before any request could be made).
    RequestId report(Response response, Callback done);

    // Drops a request: its callback is not called, even when its completion is already due.
    void cancel(RequestId id);
    void cancelAll();

    // Moves the transfers on and calls the callbacks of the finished ones. With waitMs > 0
    // it first waits up to that long for network activity (for loops without frames).
    // Callbacks may start and cancel requests; a callback must not destroy the client.
    void poll(int waitMs = 0);

    // Requests started and neither reported nor cancelled.
    std::size_t pending() const;

    // Default time limits for requests made through get/post*; those requests trust
    // Settings::current().caFile when it is set.
    void setTimeouts(long connectTimeoutMs, long timeoutMs);

    // application/x-www-form-urlencoded: unreserved characters kept, all else %XX.
    static std::string formEncode(const Fields& fields);
    static std::string escape(const std::string& text);
    // Whether a URL may be fetched: https anywhere, http to loopback only. `why` says why not.
    static bool allowedUrl(const std::string& url, std::string* why = nullptr);
    static bool isLoopbackHost(const std::string& host);

private:
    struct Transfer;
    struct Ready {
        std::uint64_t seq;
        RequestId id;
        Callback done;
        Response response;
    };

    void finish(Transfer& t, int curlCode);
    void queue(RequestId id, Callback done, Response response);

    void* _multi = nullptr;
    std::map<RequestId, std::unique_ptr<Transfer>> _transfers;
    std::deque<Ready> _ready;
    RequestId _nextId = 1;
    std::uint64_t _nextSeq = 1;
    long _connectTimeoutMs = 10'000;
    long _timeoutMs = 30'000;
};

}  // namespace rt
