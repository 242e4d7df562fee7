#include "service/PresentationLabel.h"

namespace service {

namespace {

std::size_t skipDigits(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i;
}

// The kinds' words before the first animal's "_": a noise has none.
constexpr std::string_view KIND_WORDS[] = {"voice", "mixed_sound", "mixed_voice", ""};

}  // namespace

std::optional<PresentationLabel> PresentationLabel::parse(std::string_view label) {
    if (label.empty() || label[0] != 'L') return std::nullopt;
    std::size_t i = skipDigits(label, 1);
    // Five digits at most, so that the level fits an int whatever the upload says.
    if (i == 1 || i > 6 || i >= label.size() || label[i] != '_') return std::nullopt;
    PresentationLabel p;
    for (std::size_t d = 1; d < i; ++d) p.level = p.level * 10 + (label[d] - '0');
    const std::size_t durationStart = ++i;
    i = skipDigits(label, i);
    if (i > durationStart && label.substr(i, 3) == "ms_") {
        p.tag = label.substr(i + 3);
        // Six digits at most for the same reason; a longer one is a length nobody can hear.
        if (i - durationStart <= 6) {
            int duration = 0;
            for (std::size_t d = durationStart; d < i; ++d) duration = duration * 10 + (label[d] - '0');
            p.durationMs = duration;
        }
    }
    return p;
}

std::vector<std::string_view> PresentationLabel::animals() const {
    std::vector<std::string_view> names;
    if (!tag) return names;
    std::string_view rest = *tag;
    bool known = false;
    for (const std::string_view word : KIND_WORDS) {
        if (rest.starts_with(word) && rest.substr(word.size()).starts_with('_')) {
            rest.remove_prefix(word.size());
            known = true;
            break;
        }
    }
    if (!known) return names;
    // "_Cow*_Pig*": each name between a "_" and its "*"; names may hold spaces.
    while (rest.starts_with('_')) {
        const std::size_t star = rest.find('*');
        if (star == std::string_view::npos || star == 1) break;
        names.push_back(rest.substr(1, star - 1));
        rest.remove_prefix(star + 1);
    }
    return names;
}

bool PresentationLabel::spokenName() const {
    return tag && (tag->starts_with("voice_") || tag->starts_with("mixed_voice_"));
}

}  // namespace service
