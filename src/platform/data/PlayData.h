#pragma once

#include <cstdint>
#include <optional>

#include "runtime/core/Value.h"

namespace platform {

// One play event kept in a player record's play list; in memory only.
class PlayData {
public:
    static constexpr std::int32_t FLAG_START_LEVEL = 0;
    static constexpr std::int32_t FLAG_END_LEVEL = 1;

    std::int32_t index = -1;
    std::int32_t flag = -1;
    std::int32_t level = 0;
    std::optional<rt::DateTime> date;
    bool dirty = false;

    void setData(const rt::Value& stored);
};

}  // namespace platform
