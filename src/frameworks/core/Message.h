#pragma once

#include <cstdint>
#include <string>

#include "frameworks/core/Callbacks.h"

namespace fw {

// A message listener entry, and the message types.
struct Message {
    // Type 0 also means "any type" when listeners are removed. (Named NUL: NULL is a macro.)
    static constexpr std::int32_t NUL = 0;
    static constexpr std::int32_t STX = 2;
    static constexpr std::int32_t ETX = 3;
    static constexpr std::int32_t BACK = 8;
    static constexpr std::int32_t PAUSE = 19;
    static constexpr std::int32_t CANCEL = 24;
    static constexpr std::int32_t LEFT = 37;
    static constexpr std::int32_t UP = 38;
    static constexpr std::int32_t RIGHT = 39;
    static constexpr std::int32_t DOWN = 40;

    std::int32_t _type = NUL;
    ArgsCallback _callback;
    std::string _group;
};

}  // namespace fw
