/*
 * Restores one play event from its stored form, tolerating bad fields.
 */
#include "platform/data/PlayData.h"

#include <cmath>

#include "runtime/core/Int32.h"

namespace platform {

namespace {
std::int32_t int32Of(const rt::Value& v, std::int32_t fallback) {
    if (!v.isNumber() || !std::isfinite(v.number())) return fallback;
    return rt::clampInt32(v.number());
}
}  // namespace

// A missing or unusable number or date keeps the member's present value; dirty is overwritten
// every time.
void PlayData::setData(const rt::Value& stored) {
    index = int32Of(stored.get("index"), index);
    flag = int32Of(stored.get("flag"), flag);
    level = int32Of(stored.get("level"), level);
    rt::Value d = stored.get("date");
    if (d.isDateTime()) date = d.dateTime();
    dirty = stored.get("dirty").toBoolean();
}

}  // namespace platform
