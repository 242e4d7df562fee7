#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace service {

// A presentation label as the game writes it: "L", the level, "_", the duration, "ms_", then
// the tag: empty for a noise (so the animal's "_" follows at once), "voice_" for a spoken
// name, "mixed_sound_" or "mixed_voice_" for one of each to the two ears; then each animal's
// log name with "_" before it and "*" after it.
struct PresentationLabel {
    int level = 0;
    // The presentation length of each animal, in milliseconds; none where `tag` is none.
    std::optional<int> durationMs;
    // What follows "<duration>ms_"; none when only "L<level>_" has the label's shape.
    std::optional<std::string_view> tag;

    // None when the label does not start "L<level>_" with one to five digits.
    static std::optional<PresentationLabel> parse(std::string_view label);

    // The animals' log names in presentation order; empty when the tag is of no known kind.
    std::vector<std::string_view> animals() const;
    // This ear heard the animals' spoken names, alone or with a noise in the other ear.
    bool spokenName() const;
};

}  // namespace service
