// libFuzzer target: any body the service might send, read as a newer-interface JSON answer
// and as an older-interface remoting answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/server/ServerConnection.h"
#include "runtime/core/Trace.h"
#include "runtime/net/NetConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        rt::Trace::setQuiet(true);
        return true;
    }();
    (void)quiet;
    const std::string body(reinterpret_cast<const char*>(data), size);

    (void)platform::ServerConnection::parseJson(body);

    rt::HttpClient::Response response;
    response.outcome = rt::HttpClient::Outcome::Completed;
    response.status = 200;
    response.body = body;
    const rt::NetConnection::Reply reply = rt::NetConnection::readAnswer(response, "/1");
    if (reply.outcome == rt::NetConnection::Outcome::Result)
        (void)platform::ServerConnection::parse(reply.value, false);
    return 0;
}
