#pragma once

#include <optional>
#include <string_view>

namespace service {

// A presentation label as the game writes it: "L", the level, "_", the duration, "ms_", then
// the tag: empty for a noise (so the animal's "_" follows at once), "voice_" for a spoken
// name, "mixed_" for one of each.
struct PresentationLabel {
    int level = 0;
    // What follows "<duration>ms_"; none when only "L<level>_" has the label's shape.
    std::optional<std::string_view> tag;

    // None when the label does not start "L<level>_" with one to five digits.
    static std::optional<PresentationLabel> parse(std::string_view label);
};

}  // namespace service
