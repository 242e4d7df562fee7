/*
 * Turns text or bytes into Base64 by way of a three-byte group. The public encode calls feed put,
 * which hands each full group to encodePending, and that sends four characters through emit, where
 * line feeds are added. Output and line count carry over between calls until reset.
 */
#include "frameworks/utils/Base64Encoder.h"

#include <vector>

#include "frameworks/utils/ClassUtil.h"
#include "runtime/core/Strings.h"
#include "runtime/core/Utf8.h"

namespace fw {

TP_REGISTER_CLASS(fw::Base64Encoder);

namespace {

constexpr std::string_view kAlphabet = rt::Strings::BASE64_DIGITS;
constexpr int kLineLength = 76;

// The UTF-16 units of UTF-8 text; a byte that does not start a valid sequence stands for
// itself.
std::vector<std::uint16_t> utf16Units(std::string_view s) {
    std::vector<std::uint16_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t length = 1;
        std::uint32_t cp = rt::Utf8::decode(s, i, &length);
        // A real U+FFFD in the text takes three bytes, so a length of 1 marks a failed decode.
        if (cp == 0xFFFD && length == 1) cp = static_cast<unsigned char>(s[i]);  // broken: the byte itself
        i += length;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

// The [offset, offset + length) part of `size` items, to the end when length is 0.
std::pair<std::size_t, std::size_t> range(std::size_t size, std::size_t offset, std::size_t length) {
    if (offset >= size) return {size, size};
    // Compares with what is left instead of adding first, so a huge length cannot overflow. Of 10
    // items, offset 4 and length 8 give 4 to 10.
    const std::size_t end = (length == 0 || length > size - offset) ? size : offset + length;
    return {offset, end};
}

}  // namespace

void Base64Encoder::emit(char c) {
    _output += c;
    if (!insertNewLines) return;
    // Padding characters count too, and the feed comes right after the 76th character, even if
    // nothing follows.
    if (++_lineLength == kLineLength) {
        _output += static_cast<char>(newLine);
        _lineLength = 0;
    }
}

void Base64Encoder::put(std::uint8_t byte) {
    _pending[_pendingCount++] = byte;
    if (_pendingCount == 3) encodePending();
}

void Base64Encoder::encodePending() {
    if (_pendingCount == 0) return;
    // The count decides which bytes take part, as the array still holds bytes of earlier groups.
    // "Ma" (0x4D, 0x61) makes 0x4D6100, which reads as 19, 22, 4 and one pad: "TWE=".
    const std::uint32_t n = (std::uint32_t{_pending[0]} << 16) |
                            (_pendingCount > 1 ? std::uint32_t{_pending[1]} << 8 : 0) |
                            (_pendingCount > 2 ? std::uint32_t{_pending[2]} : 0);
    const char escape = static_cast<char>(ESCAPE_CHAR_CODE);
    emit(kAlphabet[(n >> 18) & 63]);
    emit(kAlphabet[(n >> 12) & 63]);
    emit(_pendingCount > 1 ? kAlphabet[(n >> 6) & 63] : escape);
    emit(_pendingCount > 2 ? kAlphabet[n & 63] : escape);
    _pendingCount = 0;
}

void Base64Encoder::encode(std::string_view text, std::size_t offset, std::size_t length) {
    const std::vector<std::uint16_t> units = utf16Units(text);
    const auto [from, to] = range(units.size(), offset, length);
    // "é" gives the single byte 0xE9 here, while encodeUTFBytes gives 0xC3 0xA9.
    for (std::size_t i = from; i < to; ++i) put(static_cast<std::uint8_t>(units[i] & 0xFF));
    encodePending();
}

void Base64Encoder::encodeUTFBytes(std::string_view text) {
    for (char c : text) put(static_cast<std::uint8_t>(c));
    encodePending();
}

void Base64Encoder::encodeBytes(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length) {
    const auto [from, to] = range(bytes.size(), offset, length);
    for (std::size_t i = from; i < to; ++i) put(bytes[i]);
    encodePending();
}

std::string Base64Encoder::drain() {
    std::string out;
    // The line count stays: after draining 70 characters, the next feed comes 6 characters later.
    out.swap(_output);
    return out;
}

std::string Base64Encoder::flush() {
    encodePending();
    std::string out = drain();
    reset();
    return out;
}

void Base64Encoder::reset() {
    _output.clear();
    _pendingCount = 0;
    _lineLength = 0;
}

}  // namespace fw
