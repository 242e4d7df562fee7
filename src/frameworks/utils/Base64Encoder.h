#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fw {

// Base64 text of bytes or text. Each call's input is encoded completely (its last group
// padded with "="), so the output of several calls is the concatenation of separately
// padded pieces. With insertNewLines a line feed follows every 76 characters, counted
// across calls until reset().
class Base64Encoder {
public:
    static constexpr const char* CHARSET_UTF_8 = "UTF-8";
    static constexpr std::size_t MAX_BUFFER_SIZE = 32767;
    static constexpr int ESCAPE_CHAR_CODE = 61;
    static constexpr int newLine = 10;

    bool insertNewLines = true;

    // Characters of `text` (UTF-8, counted as UTF-16 units) from `offset`, `length` of them
    // or to the end when 0; each character's code gives one byte, its low 8 bits.
    void encode(std::string_view text, std::size_t offset = 0, std::size_t length = 0);
    // The text's UTF-8 bytes.
    void encodeUTFBytes(std::string_view text);
    void encodeBytes(std::span<const std::uint8_t> bytes, std::size_t offset = 0, std::size_t length = 0);

    // The output so far; the next output starts empty, the line count goes on.
    std::string drain();
    // The output so far, then reset().
    std::string flush();
    void reset();
    std::string toString() { return flush(); }

private:
    void put(std::uint8_t byte);
    void encodePending();
    void emit(char c);

    std::string _output;
    std::uint8_t _pending[3] = {};
    int _pendingCount = 0;
    int _lineLength = 0;
};

}  // namespace fw
