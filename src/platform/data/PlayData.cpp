#include "platform/data/PlayData.h"

#include <cmath>

namespace platform {

namespace {
std::int32_t int32Of(const rt::Value& v, std::int32_t fallback) {
    if (!v.isNumber() || !std::isfinite(v.number())) return fallback;
    return static_cast<std::int32_t>(std::trunc(std::fmax(std::fmin(v.number(), 2147483647.0), -2147483648.0)));
}
}  // namespace

void PlayData::setData(const rt::Value& stored) {
    index = int32Of(stored.get("index"), index);
    flag = int32Of(stored.get("flag"), flag);
    level = int32Of(stored.get("level"), level);
    rt::Value d = stored.get("date");
    if (d.isDateTime()) date = d.dateTime();
    dirty = stored.get("dirty").toBoolean();
}

}  // namespace platform
