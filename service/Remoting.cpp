/*
 * Answers a packet of remote calls with a packet holding one reply per message, in the same order.
 * handle decodes and checks the packet, passes messages to call, and encodes what comes back. call
 * picks the method, tests the argument types and hands the values to Protocol. Trouble with the
 * packet as a whole ends up in Reply.error, trouble with a single call becomes a fault in that
 * call's reply, and a Protocol refusal travels as an ordinary result.
 */
#include "service/Remoting.h"

#include "runtime/core/Trace.h"
#include "runtime/net/Amf0.h"

namespace service {

namespace {

rt::Value fault(const std::string& code, const std::string& description) {
    return rt::Value::record({{"level", "error"}, {"code", code}, {"description", description}});
}

// A free text argument: text, or nothing at all for an empty one.
bool freeText(const rt::Value& v, std::string& out) {
    if (v.isText()) {
        out = v.text();
        return true;
    }
    if (v.isNullish()) {
        out.clear();
        return true;
    }
    return false;
}

}  // namespace

Remoting::Reply Remoting::handle(std::string_view bytes) {
    const rt::Amf0::DecodedPacket request = rt::Amf0::decodePacket(bytes);
    if (!request.ok()) return Reply{{}, "not an AMF0 packet: " + request.error};
    if (request.packet.messages.empty()) return Reply{{}, "no message in the packet"};
    // Checked before any call runs: a reply that cannot be written must not follow a stored call.
    for (const rt::Amf0::Message& message : request.packet.messages)
        if (message.responseUri.size() + std::char_traits<char>::length(rt::Amf0::ON_STATUS) > 0xFFFF)
            return Reply{{}, "a response URI too long to answer"};

    rt::Amf0::Packet reply;
    reply.version = request.packet.version;
    // Counts the refused messages as well: with 103 messages the first 100 run, the last three get
    // a fault, and the trace reports 3.
    std::size_t calls = 0;
    for (const rt::Amf0::Message& message : request.packet.messages) {
        bool isFault = false;
        // One packet must not hold a connection and the store for seconds; the client
        // hears which calls were not run and may send them again.
        rt::Value result = ++calls > MAX_CALLS
                               ? (isFault = true, fault("Service.TooManyCalls", "Too many calls in one packet."))
                               : call(message.targetUri, message.body, isFault);
        // The suffix tells the client whether its call ran, so isFault must be settled before this
        // line; result is computed in its own statement above for that reason. A response URI of
        // "/1" becomes "/1/onResult" or "/1/onStatus".
        reply.messages.push_back(rt::Amf0::Message{
            message.responseUri + (isFault ? rt::Amf0::ON_STATUS : rt::Amf0::ON_RESULT), "null", std::move(result)});
    }
    if (calls > MAX_CALLS)
        rt::Trace::write("Remoting::handle: " + std::to_string(calls - MAX_CALLS) + " calls past " +
                         std::to_string(MAX_CALLS) + " refused");
    std::string error;
    std::string body = rt::Amf0::encodePacket(reply, &error);
    if (!error.empty()) return Reply{{}, "reply not encodable: " + error};
    return Reply{std::move(body), {}};
}

rt::Value Remoting::call(const std::string& target, const rt::Value& arguments, bool& isFault) {
    // Set first so that every early return below counts as a fault; a branch clears it only once
    // its arguments have been accepted.
    isFault = true;
    const std::string service = SERVICE;
    // Only the prefix is compared, and a target shorter than it does not match. What follows the
    // prefix is the method name.
    if (target.compare(0, service.size(), service) != 0) {
        rt::Trace::write("Remoting::call unknown service");
        return fault("Service.UnknownService", "No such service.");
    }
    const std::string method = target.substr(service.size());
    if (!arguments.isList()) return fault("Service.BadArguments", "The arguments are not a list.");
    const rt::List& args = arguments.asList();

    if (method == SEND_CODE) {
        if (args.size() != 2 || !args[0].isText() || !args[1].isText())
            return fault("Service.BadArguments", "sendCode takes a code and an application code.");
        isFault = false;
        return _protocol.signIn(args[0].text(), args[1].text()).toRecord();
    }
    if (method == SEND_DATA) {
        std::string achievements, data, status;
        // The count is tested first, which makes the indexes after it valid. freeText fills the
        // three strings while it checks them.
        if (args.size() != 6 || !args[0].isText() || !args[1].isNumber() || !args[2].isNumber() ||
            !freeText(args[3], achievements) || !freeText(args[4], data) || !freeText(args[5], status))
            return fault("Service.BadArguments",
                         "sendData takes a code, a level, a score, achievements, data and a status.");
        isFault = false;
        return _protocol.progress(args[0].text(), args[1].number(), args[2].number(), achievements, data, status)
            .toRecord();
    }
    rt::Trace::write("Remoting::call unknown method");
    return fault("Service.UnknownMethod", "No such method.");
}

}  // namespace service
