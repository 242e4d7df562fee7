#pragma once

#include <string>

namespace fw {

class Context;

// Numbers with commas between thousands, as the game's labels show them.
class FormattingUtil {
public:
    static FormattingUtil& instance();

    // The whole part: 1234567.8 -> "1,234,567".
    std::string intWithComma(double value) const;
    // For values of 0 and above: the whole part grouped, "." and the first decimal digit
    // as the number reads (1234.56 -> "1,234.5", 1234 -> "1,234.0").
    std::string numberWithComma(double value) const;

private:
    FormattingUtil() = default;
    friend class Context;
};

}  // namespace fw
