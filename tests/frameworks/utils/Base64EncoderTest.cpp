/*
 * Encodes short texts and byte lists and compares the Base64 text with known answers. Calls append
 * to one output, which toString, drain or flush then hands over; drain also empties it, so one
 * encoder can serve several checks in a row. Padding belongs to a single call, while the count
 * towards the next line feed runs on from call to call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frameworks/utils/Base64Encoder.h"

TEST(Base64Encoder, GroupsAndPadding) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (Case c :
         {Case{"abc", "YWJj"}, Case{"ab", "YWI="}, Case{"a", "YQ=="}, Case{"", ""}, Case{"Man is", "TWFuIGlz"}}) {
        fw::Base64Encoder e;
        e.encode(c.text);
        EXPECT_EQ(e.toString(), c.expected) << c.text;
    }
}

TEST(Base64Encoder, EachCallIsPaddedOnItsOwn) {
    fw::Base64Encoder e;
    e.encode("ab");
    e.encode("c");
    EXPECT_EQ(e.flush(), "YWI=Yw==");
}

TEST(Base64Encoder, OffsetsAndLengths) {
    fw::Base64Encoder e;
    e.encode("xxabcxx", 2, 3);
    EXPECT_EQ(e.drain(), "YWJj");
    e.encode("xxab", 2);  // to the end
    EXPECT_EQ(e.drain(), "YWI=");
    // Offset 1 leaves just "b", so the length of 99 is cut to 1; an offset past the end, as below,
    // encodes nothing.
    e.encode("ab", 1, 99);  // longer than the text
    EXPECT_EQ(e.drain(), "Yg==");
    e.encode("ab", 5);
    EXPECT_EQ(e.drain(), "");
    const std::vector<std::uint8_t> bytes{0, 0xFF, 0x10, 0x80};
    // Takes 0xFF and 0x10: the bits split into 63, 49 and 0, hence "/xA" and one pad.
    e.encodeBytes(bytes, 1, 2);
    EXPECT_EQ(e.drain(), "/xA=");
    e.encodeBytes(bytes);
    EXPECT_EQ(e.flush(), "AP8QgA==");
}

TEST(Base64Encoder, CharacterCodesVersusUtf8Bytes) {
    fw::Base64Encoder e;
    e.encode("é");  // one character, code 0xE9
    EXPECT_EQ(e.drain(), "6Q==");
    e.encodeUTFBytes("é");  // its two UTF-8 bytes
    EXPECT_EQ(e.drain(), "w6k=");
    e.encode("ā");  // code 0x101: only the low 8 bits count
    EXPECT_EQ(e.drain(), "AQ==");
}

TEST(Base64Encoder, LineFeedAfterEverySeventySixCharacters) {
    const std::vector<std::uint8_t> bytes(57, 0xAB);
    fw::Base64Encoder e;
    e.encodeBytes(bytes);
    std::string out = e.drain();
    ASSERT_EQ(out.size(), 77u);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), 76u);

    // The count goes on across calls and drains, and restarts with reset.
    e.encodeBytes(std::vector<std::uint8_t>(30, 1));
    e.encodeBytes(std::vector<std::uint8_t>(30, 2));
    // Two calls of 30 bytes give 40 characters each; 80 and one line feed make 81.
    out = e.drain() + e.flush();
    EXPECT_EQ(out.find('\n'), 76u);
    EXPECT_EQ(out.size(), 81u);
    e.encodeBytes(std::vector<std::uint8_t>(57, 3));
    EXPECT_EQ(e.flush().size(), 77u);

    fw::Base64Encoder plain;
    plain.insertNewLines = false;
    plain.encodeBytes(std::vector<std::uint8_t>(120, 0));
    EXPECT_EQ(plain.toString(), std::string(160, 'A'));
}
