#pragma once

#include <string>
#include <string_view>

namespace rt {

// Small text helpers shared by the readers of files, style sheets and the wire.
class Strings {
public:
    // The 64 digits of Base64, '+' and '/' last.
    static constexpr std::string_view BASE64_DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // ASCII letters made small; other bytes (UTF-8 included) kept. Names of tags,
    // attributes, keywords, schemes and hosts compare this way.
    static std::string lower(std::string_view s);
    // Without the blanks (space, tab, line breaks) at either end.
    static std::string_view trim(std::string_view s);
    // Base64 with '+' and '/'; blanks and other stray characters are skipped and the text
    // ends at the first '='.
    static std::string base64Decode(std::string_view text);
    // Padded Base64 with '+' and '/', on one line.
    static std::string base64Encode(std::string_view bytes);
};

}  // namespace rt
