#pragma once

#include "frameworks/core/Callbacks.h"

namespace fw {

// A one-time call at the next walk of the next-frame list.
struct NextFrame {
    ArgsCallback _callback;
    rt::Value _args;
};

}  // namespace fw
