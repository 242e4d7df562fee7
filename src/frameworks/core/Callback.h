#pragma once

#include "frameworks/core/Callbacks.h"

namespace fw {

// An enter-frame callback entry.
struct Callback {
    FrameCallback _callback;
};

}  // namespace fw
