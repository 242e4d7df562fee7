#pragma once

#include <cstdint>

#include "frameworks/core/Callbacks.h"

namespace fw {

// A timer entry; times are whole ms on its dispatcher's clock.
struct Timer {
    std::int32_t _delayTime = 0;
    std::int32_t _triggerTime = 0;
    std::int32_t _loops = -1;  // firings still to come, -1 for endless
    std::int32_t _loopCount = 0;
    ArgsCallback _callback;
    rt::Value _callbackArgs;
};

}  // namespace fw
