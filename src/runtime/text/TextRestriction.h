#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Which characters may be typed into an input field, written as a pattern: "A-Za-z0-9 "
// allows those; a "^" excludes the characters after it ("^0-9" all but digits, "a-z^q"
// lower-case letters but q); "\" makes the next "-", "^" or "\" literal. An empty pattern
// allows nothing.
class TextRestriction {
public:
    explicit TextRestriction(std::string_view pattern);

    bool allows(std::uint32_t codePoint) const;
    const std::string& pattern() const { return _pattern; }

private:
    struct Range {
        std::uint32_t first, last;
        bool include;
    };
    std::string _pattern;
    std::vector<Range> _ranges;
    bool _startAllowed = false;
};

}  // namespace rt
