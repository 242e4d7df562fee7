#include "service/PresentationLabel.h"

namespace service {

namespace {

std::size_t skipDigits(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i;
}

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
    if (i > durationStart && label.substr(i, 3) == "ms_") p.tag = label.substr(i + 3);
    return p;
}

}  // namespace service
