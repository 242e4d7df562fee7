#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rt::svg {

// A colour with its own opacity, as rgba(), hsla() and eight-digit hex colours give it.
struct Rgba {
    std::uint32_t rgb = 0;  // 0xRRGGBB
    double alpha = 1;
};

// #RGB, #RGBA, #RRGGBB, #RRGGBBAA, rgb()/rgba() (numbers or percentages, commas or spaces,
// an optional "/ alpha"), hsl()/hsla(), any colour keyword, or currentColor (`current`);
// none when it cannot be read.
std::optional<Rgba> colourWithAlpha(std::string_view text, std::uint32_t current);
// The same, as 0xRRGGBB without its opacity.
std::optional<std::uint32_t> colour(std::string_view text, std::uint32_t current);

}  // namespace rt::svg
