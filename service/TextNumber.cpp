/*
 * Reads a whole text as one finite double or gives nothing, whatever the locale.
 */
#include "service/TextNumber.h"

#include <charconv>
#include <cmath>

#include "runtime/core/Strings.h"

namespace service {

std::optional<double> parseDecimal(std::string_view text) {
    text = rt::Strings::trim(text);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars stops quietly at trailing characters, and accepts "nan" and "inf" by itself.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace service
