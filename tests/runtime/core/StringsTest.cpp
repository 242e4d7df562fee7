/*
 * Holds the byte-level text helpers to exact results: ASCII lowering and trimming, Base64 both
 * ways, and the repair of broken UTF-8. The tables are written in raw bytes, so the results don't
 * depend on locale or source encoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/Strings.h"
#include "runtime/core/Utf8.h"

TEST(Strings, LowerAndTrimTouchOnlyAsciiAndBlanks) {
    // C3 89 is a capital E with acute accent in UTF-8. It stays a capital, because bytes outside
    // ASCII are left alone.
    EXPECT_EQ(rt::Strings::lower("HTTP://Example.ORG/\xC3\x89t\xC3\xA9"), "http://example.org/\xC3\x89t\xC3\xA9");
    EXPECT_EQ(rt::Strings::trim(" \t\r\n fill: red \f\v"), "fill: red");
    EXPECT_EQ(rt::Strings::trim("   "), "");
    EXPECT_EQ(rt::Strings::trim("a b"), "a b");
}

TEST(Strings, Base64RoundTripsAnyBytesAndSkipsBlanks) {
    // The first rows walk through the padding: one byte ends in "==", two in "=", three in none.
    // The row with a NUL gives its length, as a plain literal would end there.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {std::string("\0\xFF\x80", 3), "AP+A"},
        {"\x89PNG\r\n\x1A\n", "iVBORw0KGgo="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::Strings::base64Encode(c.bytes), c.text);
        EXPECT_EQ(rt::Strings::base64Decode(c.text), c.bytes) << c.text;
    }
    // As embedded in files: wrapped lines, and nothing read past the padding.
    EXPECT_EQ(rt::Strings::base64Decode("Zm9v\n  YmFy\r\n"), "foobar");
    EXPECT_EQ(rt::Strings::base64Decode("Zm8=Zm9v"), "fo");
}

TEST(Utf8, RepairKeepsNulsAndMarksEachBrokenByte) {
    // The length of the broken part decides the number of marks: the three bytes ED A0 80 become
    // three times EF BF BD, nine bytes in all, not a single mark.
    const struct {
        std::string in, repaired;
        bool valid;
    } cases[] = {
        {"plain", "plain", true},
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
        {"\xC3\xA9\xF0\x9F\x90\xB1", "\xC3\xA9\xF0\x9F\x90\xB1", true},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD", true},                          // a real U+FFFD
        {"a\xC3", "a\xEF\xBF\xBD", false},                               // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},                 // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::Utf8::repair(c.in), c.repaired);
        EXPECT_EQ(rt::Utf8::valid(c.in), c.valid);
        // Repaired text must itself pass the check, whatever went in.
        EXPECT_TRUE(rt::Utf8::valid(rt::Utf8::repair(c.in)));
    }
    // The layout's form also drops NULs.
    EXPECT_EQ(rt::Utf8::sanitize(std::string("a\0\xC3", 3)), "a\xEF\xBF\xBD");
}
