#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/Value.h"

namespace rt {

// JSON text to and from rt::Value. Objects become records (a repeated key keeps its last
// value), arrays lists, numbers 64-bit floats.
class Json {
public:
    // Deeper nesting is refused when reading and when writing.
    static constexpr int MAX_DEPTH = 64;

    struct Parsed {
        Value value;
        std::string error;  // empty on success
        bool ok() const { return error.empty(); }
    };

    // Any text: malformed, truncated or too deep input, or more than maxValues values,
    // gives an error, never a crash.
    static Parsed parse(std::string_view text, std::size_t maxValues = SIZE_MAX);

    // As a script would write it: undefined record fields are left out and undefined list
    // items written as null, NaN and infinities as null; date-times as their milliseconds.
    // A cycle or nesting past MAX_DEPTH gives an empty text and the error.
    static std::string stringify(const Value& v, std::string* error = nullptr);
};

}  // namespace rt
