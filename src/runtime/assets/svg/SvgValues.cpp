/*
 * Parses SVG numbers, with opacity() built on length() so that "50%" of 1 reads as 0.5.
 */
#include "runtime/assets/svg/SvgValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "runtime/core/Strings.h"

namespace rt::svg {

std::optional<double> length(std::string_view text, double whole) {
    const std::string t(Strings::trim(text));
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // strtod also accepts "inf" and "nan", which must not reach the drawing as sizes.
    if (end == t.c_str() || !std::isfinite(v)) return std::nullopt;
    if (*end == '%') v = v / 100 * whole;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

double opacity(std::string_view text) {
    auto n = length(text, 1);
    return n ? std::clamp(*n, 0.0, 1.0) : 1;
}

}  // namespace rt::svg
