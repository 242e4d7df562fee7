// libFuzzer target: any bytes as a stored value blob. What decodes writes back to bytes that
// decode to the same value and write back the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "runtime/core/Value.h"
#include "runtime/storage/ValueCodec.h"

namespace {

// Stored values may hold themselves; such a cycle outlives its last outside reference, so
// every list and record reached is emptied once the run is done.
void breakCycles(const rt::Value& root) {
    std::unordered_set<const void*> seen;
    std::vector<rt::Value> open{root}, containers;
    while (!open.empty()) {
        rt::Value v = open.back();
        open.pop_back();
        if (v.isList() && seen.insert(&v.asList()).second) {
            containers.push_back(v);
            for (const rt::Value& item : v.asList()) open.push_back(item);
        } else if (v.isRecord() && seen.insert(&v.asRecord()).second) {
            containers.push_back(v);
            for (const auto& field : v.asRecord()) open.push_back(field.second);
        }
    }
    for (const rt::Value& c : containers) {
        if (c.isList())
            c.asList().clear();
        else
            c.asRecord().clear();
    }
}

struct CycleBreaker {
    std::vector<const rt::Value*> values;
    ~CycleBreaker() {
        for (const rt::Value* v : values) breakCycles(*v);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rt::ValueDecoder decoder;
    rt::Value value, back;
    CycleBreaker breaker{{&value, &back}};
    std::string error;
    if (!decoder.decode(std::string_view(reinterpret_cast<const char*>(data), size), value, error)) return 0;
    std::string once;
    try {
        once = rt::ValueEncoder().encode(value);
    } catch (const std::length_error&) {
        return 0;  // nesting the writer refuses
    }
    rt::ValueDecoder again;
    if (!again.decode(once, back, error)) std::abort();
    if (rt::ValueEncoder().encode(back) != once) std::abort();
    return 0;
}
