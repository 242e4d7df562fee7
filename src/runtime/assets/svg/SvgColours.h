#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rt::svg {

// A colour as 0xRRGGBB: #RGB, #RRGGBB, rgb(r, g, b) (numbers or percentages), any colour
// keyword, or currentColor (`current`); none when it cannot be read.
std::optional<std::uint32_t> colour(std::string_view text, std::uint32_t current);

}  // namespace rt::svg
