#pragma once

#include <optional>
#include <string_view>

namespace rt::svg {

// A length: a number with an optional unit (all taken as pixels) or a percentage of
// `whole`; none when it is no number.
std::optional<double> length(std::string_view text, double whole = 0);
// An opacity, kept within 0..1; 1 when it cannot be read.
double opacity(std::string_view text);

}  // namespace rt::svg
