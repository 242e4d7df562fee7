#pragma once

#include <set>
#include <string>
#include <vector>

#include "runtime/core/Function.h"
#include "runtime/core/Value.h"
#include "runtime/net/HttpClient.h"

namespace rt {

// AMF0 remote calls over HTTP: each call is one POST of a remoting packet holding one
// message (the command as target, "/N" as response URI, the arguments as a strict array),
// answered by a packet whose message "/N/onResult" carries the result or "/N/onStatus" a
// fault. Replies come through the client's poll(), like every HTTP completion.
class NetConnection {
public:
    static constexpr const char* CONTENT_TYPE = "application/x-amf";

    enum class Outcome {
        Result,   // value is the call's result
        Fault,    // value is the fault the service sent (onStatus); error its description
        Failure,  // no usable answer: transport, security, HTTP status, garbled packet
    };

    struct Reply {
        Outcome outcome = Outcome::Failure;
        Value value;
        std::string error;
        bool securityFailure = false;  // a Failure caused by TLS or a refused URL
    };

    using Responder = Function<void(const Reply&)>;

    explicit NetConnection(HttpClient& client = HttpClient::shared());
    ~NetConnection();  // close()
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Remembers the endpoint; no traffic until the first call.
    void connect(std::string url);
    bool connected() const { return !_url.empty(); }
    const std::string& url() const { return _url; }

    // A call on a connection that is not connected fails (reported through poll() too).
    void call(const std::string& command, const std::vector<Value>& args, const Responder& responder);

    // Drops every call in flight; none of them is reported.
    void close();

    // The reply that a remoting answer gives to the call sent with `responseUri`.
    static Reply readAnswer(const HttpClient::Response& response, const std::string& responseUri);

private:
    HttpClient& _client;
    std::string _url;
    unsigned _nextCall = 1;
    std::set<HttpClient::RequestId> _inFlight;
};

}  // namespace rt
