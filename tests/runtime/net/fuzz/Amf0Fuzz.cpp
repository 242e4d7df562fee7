// libFuzzer target: the AMF0 reader takes any bytes, and what it reads writes back stably.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/net/Amf0.h"

namespace {

// Writing what was read, reading that and writing again must give the same bytes.
void checkStable(const rt::Value& v) {
    std::string error;
    const std::string once = rt::Amf0::encode(v, &error);
    if (!error.empty()) return;  // e.g. an empty property name, which the writer refuses
    const rt::Amf0::Decoded back = rt::Amf0::decode(once);
    if (!back.ok()) std::abort();
    if (rt::Amf0::encode(back.value) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const rt::Amf0::Decoded value = rt::Amf0::decode(bytes);
    if (value.ok())
        checkStable(value.value);
    else if (!value.value.isUndefined())
        std::abort();

    const rt::Amf0::DecodedPacket packet = rt::Amf0::decodePacket(bytes);
    if (packet.ok()) {
        std::string error;
        const std::string again = rt::Amf0::encodePacket(packet.packet, &error);
        if (error.empty() && !rt::Amf0::decodePacket(again).ok()) std::abort();
    } else if (!packet.packet.messages.empty() || !packet.packet.headers.empty()) {
        std::abort();
    }
    return 0;
}
