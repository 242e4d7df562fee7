#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// UTF-8 helpers for text editing and for text from files and the wire. Each byte of a broken sequence (overlong forms
// and surrogates included) counts as one character.
class Utf8 {
public:
    // The character at byte `i` and the bytes it takes.
    static std::uint32_t decode(std::string_view s, std::size_t i, std::size_t* length);
    static void append(std::string& out, std::uint32_t codePoint);
    static std::size_t count(std::string_view s);
    // Valid UTF-8: each broken byte becomes U+FFFD and NULs are left out, so that the text
    // layout sees all of the text and never refuses a byte of it.
    static std::string sanitize(std::string_view s);
    // Valid UTF-8 with each broken byte made U+FFFD; NULs are kept (text from the wire).
    static std::string repair(std::string_view s);
    // Whether every byte belongs to a well-formed sequence.
    static bool valid(std::string_view s);
    // The byte offset of character `index` (the end when past it).
    static std::size_t offset(std::string_view s, std::size_t index);
};

}  // namespace rt
