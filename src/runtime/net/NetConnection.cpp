/*
 * Each call is encoded into a packet, sent through the shared HttpClient, and its response decoded
 * into a Reply for the responder. A call that cannot be sent takes the same route with a
 * ready-made failed response, so responders run from the client's poll() in either case. The ids
 * in _inFlight tie the two classes together: close() uses them to cancel what is still waiting.
 */
#include "runtime/net/NetConnection.h"

#include <memory>

#include "runtime/net/Amf0.h"

namespace rt {

NetConnection::NetConnection(HttpClient& client) : _client(client) {}

NetConnection::~NetConnection() { close(); }

void NetConnection::connect(std::string url) { _url = std::move(url); }

// The waiting callbacks hold a raw `this`, so the destructor depends on this cancelling them
// before the object goes.
void NetConnection::close() {
    const auto ids = std::move(_inFlight);
    _inFlight.clear();
    for (const auto id : ids) _client.cancel(id);
}

// Early returns leave the outcome at its default, Failure; the first message matching either
// target decides otherwise.
NetConnection::Reply NetConnection::readAnswer(const HttpClient::Response& response, const std::string& responseUri) {
    Reply reply;
    if (!response.completed()) {
        reply.error = response.error;
        reply.securityFailure = response.outcome == HttpClient::Outcome::SecurityFailure;
        return reply;
    }
    if (response.status != 200) {
        reply.error = "HTTP status " + std::to_string(response.status);
        return reply;
    }
    const Amf0::DecodedPacket decoded = Amf0::decodePacket(response.body);
    if (!decoded.ok()) {
        reply.error = "unreadable answer: " + decoded.error;
        return reply;
    }
    const std::string onResult = responseUri + Amf0::ON_RESULT;
    const std::string onStatus = responseUri + Amf0::ON_STATUS;
    for (const Amf0::Message& m : decoded.packet.messages) {
        if (m.targetUri == onResult) {
            reply.outcome = Outcome::Result;
            reply.value = m.body;
            return reply;
        }
        if (m.targetUri == onStatus) {
            reply.outcome = Outcome::Fault;
            reply.value = m.body;
            // A fault without a text description still gets a non-empty error, "fault".
            const Value description = m.body.get("description");
            reply.error = description.isText() ? description.text() : "fault";
            return reply;
        }
    }
    reply.error = "the answer holds no reply to " + responseUri;
    return reply;
}

void NetConnection::call(const std::string& command, const std::vector<Value>& args, const Responder& responder) {
    const std::string responseUri = "/" + std::to_string(_nextCall++);
    // Its outcome stays TransportFailure, so readAnswer() passes the error on as a Failure with
    // securityFailure false.
    HttpClient::Response refusal;
    if (!connected()) refusal.error = "not connected";

    std::string body;
    if (refusal.error.empty()) {
        auto arguments = std::make_shared<List>();
        for (const Value& a : args) arguments->push(a);
        Amf0::Packet packet;
        packet.messages.push_back({command, responseUri, Value(arguments)});
        body = Amf0::encodePacket(packet, &refusal.error);
        if (!refusal.error.empty()) refusal.error = "cannot encode the call: " + refusal.error;
    }

    // The callback is built before the client hands out the id, so both share this slot, filled
    // below; poll() cannot run the callback before then.
    auto id = std::make_shared<HttpClient::RequestId>(0);
    // The reply is the last thing done here: the responder may destroy this connection.
    HttpClient::Callback done = [this, id, responseUri, responder](const HttpClient::Response& response) {
        _inFlight.erase(*id);
        responder(readAnswer(response, responseUri));
    };
    if (refusal.error.empty())
        *id = _client.post(_url, CONTENT_TYPE, std::move(body), std::move(done));
    else
        *id = _client.report(std::move(refusal), std::move(done));
    _inFlight.insert(*id);
}

}  // namespace rt
