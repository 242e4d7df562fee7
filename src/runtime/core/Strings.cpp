/*
 * Helpers without state that work byte by byte and ignore the locale, so the user's language
 * settings do not change their results. Both directions of Base64 share one digit table.
 */
#include "runtime/core/Strings.h"

namespace rt {

namespace {

constexpr std::string_view BASE64 = Strings::BASE64_DIGITS;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string Strings::lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Strings::trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // The result points into the caller's text and must not outlive it.
    return s;
}

std::string Strings::base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned buf = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        std::size_t v = BASE64.find(c);
        if (v == std::string_view::npos) continue;
        // Each digit adds 6 bits, and a byte leaves once 8 are waiting. "TWE=" brings 18 bits: the
        // bytes 'M' and 'a', with the last 2 bits dropped.
        buf = (buf << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buf >> bits) & 0xFF));
        }
    }
    return out;
}

std::string Strings::base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended over their neighbours where
        // char is signed.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += BASE64[(v >> s) & 63];
    }
    // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
    // "TQ==".
    if (std::size_t rest = bytes.size() - i) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += BASE64[(v >> 18) & 63];
        out += BASE64[(v >> 12) & 63];
        out += rest == 2 ? BASE64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace rt
