// libFuzzer target: any request body, given to every reader of the service and to the
// remoting gateway over a real store. Nothing may crash, and whatever a reader accepts must
// hold only what the limits allow.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/core/Trace.h"
#include "service/FormBody.h"
#include "service/JsonBody.h"
#include "service/LogJsonReader.h"
#include "service/LogXmlReader.h"
#include "service/Protocol.h"
#include "service/Remoting.h"
#include "service/Store.h"

namespace {

void checkLimits(const service::LogSession& s) {
    if (s.code.size() != 8) std::abort();
    for (const auto& g : s.games) {
        if (g.ear.empty() || g.ear.size() > service::LogLimits::MAX_EAR) std::abort();
        for (const auto& e : g.events)
            if (e.present.size() > service::LogLimits::MAX_LABEL || e.presentTime < 0) std::abort();
    }
}

service::Store& store() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tp-fuzz-" + std::to_string(::getpid()) + ".sqlite")).string();
    static service::Store s(path);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        rt::Trace::setQuiet(true);
        return true;
    }();
    (void)quiet;
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    (void)service::parseFormBody(body);
    try {
        for (const auto& s : service::LogXmlReader::read(body)) checkLimits(s);
    } catch (const service::LogFormatError&) {}
    if (const auto json = service::parseJsonBody(body)) {
        try {
            checkLimits(service::LogJsonReader::read(*json));
        } catch (const service::LogFormatError&) {}
    }
    static service::Protocol protocol(store());
    static service::Remoting remoting(protocol);
    (void)remoting.handle(body);
    return 0;
}
