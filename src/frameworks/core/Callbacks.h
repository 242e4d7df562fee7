#pragma once

#include <exception>
#include <string>

#include "runtime/core/Function.h"
#include "runtime/core/Trace.h"
#include "runtime/core/Value.h"

namespace fw {

// Enter-frame callbacks receive the step's delta in seconds.
using FrameCallback = rt::Function<void(double)>;

// Every other callback of the frame loop receives one value:
//  - next-frame call: its argument record, or undefined when none was given;
//  - timer: its argument record, or else its firing count as a number (1 for the first);
//  - tween and frame-tween completion: the argument record, or undefined;
//  - message listener: the arguments given with the message (undefined when none).
using ArgsCallback = rt::Function<void(const rt::Value&)>;

// An easing curve (t, b, c, d): elapsed and total time in ms, begin value and change.
using Ease = double (*)(double t, double b, double c, double d);

// Runs a callback of the frame loop; whatever escapes it is traced, so that one faulty
// callback does not stop the rest of the frame.
template <class Fn, class... Args>
void callGuarded(const char* where, const Fn& fn, Args&&... args) noexcept {
    try {
        fn(static_cast<Args&&>(args)...);
    } catch (const std::exception& e) {
        rt::Trace::write(std::string(where) + ": callback failed: " + e.what());
    } catch (...) {
        rt::Trace::write(std::string(where) + ": callback failed");
    }
}

}  // namespace fw
