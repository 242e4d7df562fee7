/*
 * Turns bytes into code points and back. Each walk over a text goes through decode, which reports
 * how many bytes to step, at least one, so the loops end on broken input too. A broken sequence
 * gives U+FFFD and a step of one byte, and the bytes after it are decoded afresh.
 */
#include "runtime/core/Utf8.h"

namespace rt {

// `i` must lie below s.size(), as the lead byte is read unchecked; `length` may be null.
std::uint32_t Utf8::decode(std::string_view s, std::size_t i, std::size_t* length) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    // `least` is the smallest code point that needs this many bytes. E0 80 AF gives 0x2F, below
    // 0x800, so it is refused as overlong.
    std::uint32_t cp = c, least = 0;
    // Leads of overlong forms (C0, C1) and of code points past U+10FFFF (F5 on) are broken.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
        least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        least = 0x10000;
    } else if (c >= 0x80) {
        cp = 0xFFFD;
    }
    if (n > 1) {
        bool ok = i + n <= s.size();
        // `ok` is tested first, so a sequence cut off by the end of the text reads nothing past
        // it.
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            ok = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            n = 1;
            cp = 0xFFFD;
        }
    }
    if (length) *length = n;
    return cp;
}

namespace {

std::string rebuilt(std::string_view s, bool keepNuls) {
    std::string out;
    // Only a first guess: a broken byte grows to the three bytes of U+FFFD.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len;
        const auto cp = Utf8::decode(s, i, &len);
        i += len;
        if (cp != 0 || keepNuls) Utf8::append(out, cp);
    }
    return out;
}

}  // namespace

std::string Utf8::sanitize(std::string_view s) { return rebuilt(s, false); }

std::string Utf8::repair(std::string_view s) { return rebuilt(s, true); }

bool Utf8::valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len;
        // A broken byte decodes as one byte of U+FFFD; a real U+FFFD takes three.
        if (decode(s, i, &len) == 0xFFFD && len == 1) return false;
        i += len;
    }
    return true;
}

void Utf8::append(std::string& out, std::uint32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are replaced to keep the
    // output valid.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC comes out as E2 82 AC: the top 4 bits, then 6 and 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t Utf8::count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        std::size_t len;
        decode(s, i, &len);
        i += len;
    }
    return n;
}

std::size_t Utf8::offset(std::string_view s, std::size_t index) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < index && i < s.size(); ++n) {
        std::size_t len;
        decode(s, i, &len);
        i += len;
    }
    return i;
}

}  // namespace rt
