/*
 * Turns a pattern into an ordered list of including and excluding ranges once, at construction, so
 * that a later query only walks that list and lets the last matching range decide.
 */
#include "runtime/text/TextRestriction.h"

#include "runtime/core/Utf8.h"

namespace rt {

TextRestriction::TextRestriction(std::string_view pattern) : _pattern(pattern) {
    std::vector<std::uint32_t> chars;
    // Parallel to chars: an escaped "^" or "-" is marked here and so isn't taken for an operator
    // below.
    std::vector<bool> literal;
    for (std::size_t i = 0; i < pattern.size();) {
        std::size_t len;
        const auto cp = Utf8::decode(pattern, i, &len);
        i += len;
        if (cp == '\\' && i < pattern.size()) {
            chars.push_back(Utf8::decode(pattern, i, &len));
            literal.push_back(true);
            i += len;
        } else {
            chars.push_back(cp);
            literal.push_back(false);
        }
    }
    // A leading "^" starts from everything allowed.
    _startAllowed = !chars.empty() && chars[0] == '^' && !literal[0];
    bool include = true;
    for (std::size_t k = 0; k < chars.size();) {
        if (chars[k] == '^' && !literal[k]) {
            include = !include;
            ++k;
            continue;
        }
        const std::uint32_t first = chars[k];
        std::uint32_t last = first;
        // A "-" needs a character on both sides; in "a-" it stands for itself.
        if (k + 2 < chars.size() && chars[k + 1] == '-' && !literal[k + 1]) {
            last = chars[k + 2];
            k += 3;
        } else {
            ++k;
        }
        if (last >= first) _ranges.push_back({first, last, include});
    }
}

bool TextRestriction::allows(std::uint32_t cp) const {
    bool allowed = _startAllowed;
    // With "a-z^q", q is allowed by the first range and then refused by the second.
    for (const auto& r : _ranges)
        if (cp >= r.first && cp <= r.last) allowed = r.include;
    return allowed;
}

}  // namespace rt
