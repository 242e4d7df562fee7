#pragma once

#include <cmath>
#include <cstdint>

namespace rt {

// The one reading of "a 32-bit integer" for numbers from outside: toward zero, numbers
// past the range (infinities too) stop at its ends rather than wrap, NaN gives 0.
inline std::int32_t clampInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(std::trunc(v));
}

}  // namespace rt
