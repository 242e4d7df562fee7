#pragma once

#include <string>
#include <string_view>

#include "service/Protocol.h"

namespace service {

// The older generation's remote calls: an AMF0 request packet in, a reply packet out.
// Every message gets a result ("/onResult") or, for a call the service does not know or
// cannot read, a fault ("/onStatus").
class Remoting {
public:
    static constexpr const char* SERVICE = "ZorevodazAvurOvazadu/";
    static constexpr const char* SEND_CODE = "sendCode";
    static constexpr const char* SEND_DATA = "sendData";
    static constexpr std::size_t MAX_CALLS = 100;  // per packet; the rest are answered with a fault

    explicit Remoting(Protocol& protocol) : _protocol(protocol) {}

    struct Reply {
        std::string body;   // the reply packet when error is empty
        std::string error;  // why the packet could not be read
        bool ok() const { return error.empty(); }
    };

    Reply handle(std::string_view packet);

private:
    rt::Value call(const std::string& target, const rt::Value& arguments, bool& fault);

    Protocol& _protocol;
};

}  // namespace service
