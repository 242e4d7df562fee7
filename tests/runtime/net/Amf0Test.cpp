/*
 * Holds the AMF0 codec to exact bytes. Values are encoded and decoded again, hand-written hex is
 * compared with what the encoder writes, and further forms the decoder accepts are read alone.
 * Malformed, too deep or too numerous input has to end in an error with no value, and the encoder
 * refuses cycles, excess depth and empty keys by returning no bytes and filling the error string.
 * The packet tests put such values in the remoting envelope of version, headers and messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/net/Amf0.h"

using rt::Amf0;
using rt::Value;

namespace {

// Bytes written as hex pairs, blanks ignored: "02 00 01 41".
std::string hex(std::string_view text) {
    std::string out;
    int nibbles = 0;
    unsigned acc = 0;
    for (char c : text) {
        // Stays -1 for anything but a hex digit, which the loop then skips, so digits pair up
        // across blanks.
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) continue;
        acc = (acc << 4) | static_cast<unsigned>(v);
        // A byte is written once it has two digits, so 3 then F gives 0x3F; a lone digit at the
        // end is dropped.
        if (++nibbles == 2) {
            out += static_cast<char>(acc);
            nibbles = 0;
            acc = 0;
        }
    }
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // unsigned char matters: where char is signed, a byte from 0x80 up would shift to a negative
    // index into digits.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(Amf0, ValuesRoundTrip) {
    // Longer than the 65535 bytes a two-byte length can state, so the writer needs the long string
    // form.
    const std::string big(70000, 'x');
    const Value cases[] = {
        Value(),
        Value(nullptr),
        Value(true),
        Value(false),
        Value(0),
        Value(-1.5),
        Value(1e300),
        Value(""),
        Value("h\xC3\xA9llo"),
        Value(big),
        Value(rt::DateTime{1'700'000'000'123}),
        Value(rt::DateTime{-86'400'000}),
        Value::list(),
        Value::list({1, "two", nullptr, Value(), Value::list({false})}),
        Value::record(),
        Value::record({{"code", "AB123456"}, {"level", 3}, {"nested", Value::record({{"a", Value::list({1})}})}}),
        Value::record({{Amf0::CLASS_NAME_KEY, "flex.Point"}, {"x", 1}, {"y", 2}}),
    };
    for (const Value& v : cases) {
        std::string error;
        const std::string bytes = Amf0::encode(v, &error);
        ASSERT_TRUE(error.empty()) << error << " for " << v.debugString();
        const Amf0::Decoded back = Amf0::decode(bytes);
        ASSERT_TRUE(back.ok()) << back.error << " for " << v.debugString();
        EXPECT_TRUE(back.value.deepEquals(v)) << v.debugString() << " came back as " << back.value.debugString();
        // The type is checked as well, so that a date can't come back as a plain number, or
        // undefined as null.
        EXPECT_EQ(back.value.type(), v.type());
    }

    const Amf0::Decoded nan = Amf0::decode(Amf0::encode(Value(std::nan(""))));
    ASSERT_TRUE(nan.ok());
    EXPECT_TRUE(std::isnan(nan.value.number()));
}

TEST(Amf0, HandWrittenBytesBothWays) {
    struct Case {
        const char* name;
        Value value;
        const char* bytes;
    };
    const Case cases[] = {
        {"number", Value(1.0), "00 3F F0 00 00 00 00 00 00"},
        {"negative number", Value(-2.0), "00 C0 00 00 00 00 00 00 00"},
        {"true", Value(true), "01 01"},
        {"false", Value(false), "01 00"},
        {"string", Value("hi"), "02 00 02 68 69"},
        {"empty string", Value(""), "02 00 00"},
        {"null", Value(nullptr), "05"},
        {"undefined", Value(), "06"},
        {"object", Value::record({{"a", 1.0}}), "03 00 01 61 00 3F F0 00 00 00 00 00 00 00 00 09"},
        {"empty object", Value::record(), "03 00 00 09"},
        {"typed object", Value::record({{Amf0::CLASS_NAME_KEY, "Pt"}, {"x", 0.0}}),
         "10 00 02 50 74 00 01 78 00 00 00 00 00 00 00 00 00 00 00 09"},
        {"strict array", Value::list({true, nullptr}), "0A 00 00 00 02 01 01 05"},
        {"date", Value(rt::DateTime{1000}), "0B 40 8F 40 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's hex goes through hex and toHex too, so capitals and spacing don't count. The
        // date 1000, for one, is marker 0B, the double 40 8F 40 and five zero bytes, then a
        // two-byte time zone of 0.
        EXPECT_EQ(toHex(Amf0::encode(c.value)), toHex(hex(c.bytes)));
        const Amf0::Decoded d = Amf0::decode(hex(c.bytes));
        ASSERT_TRUE(d.ok()) << d.error;
        EXPECT_TRUE(d.value.deepEquals(c.value)) << d.value.debugString();
    }
}

TEST(Amf0, ReadOnlyForms) {
    struct Case {
        const char* name;
        const char* bytes;
        Value expected;
    };
    const Case cases[] = {
        {"ECMA array", "08 00 00 00 01 00 01 6B 02 00 01 76 00 00 09", Value::record({{"k", "v"}})},
        {"ECMA array with a wrong count", "08 00 00 00 07 00 01 6B 05 00 00 09", Value::record({{"k", nullptr}})},
        {"long string", "0C 00 00 00 03 61 62 63", Value("abc")},
        {"XML document", "0F 00 00 00 04 3C 61 2F 3E", Value("<a/>")},
        {"unsupported", "0D", Value()},
        {"date with a time zone", "0B 00 00 00 00 00 00 00 00 FF 88", Value(rt::DateTime{0})},
        {"boolean other than 1", "01 07", Value(true)},
        {"invalid UTF-8 replaced", "02 00 03 61 FF 62",
         Value("a\xEF\xBF\xBD"
               "b")},
        {"truncated UTF-8 replaced", "02 00 02 61 C3", Value("a\xEF\xBF\xBD")},
        {"overlong UTF-8 replaced", "02 00 02 C0 AF", Value("\xEF\xBF\xBD\xEF\xBF\xBD")},
        {"empty key that is not the end", "03 00 00 05 00 00 09", Value::record({{"", nullptr}})},
    };
    // The expected values show the leniency: an ECMA array announcing 7 pairs ends at 00 00 09
    // after one, a time zone of -120 leaves the instant at 0, and both bytes of the overlong C0 AF
    // become a U+FFFD of their own. An empty key ends the object only when 09 follows it; here 05
    // follows, so it is a property holding null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Amf0::Decoded d = Amf0::decode(hex(c.bytes));
        ASSERT_TRUE(d.ok()) << d.error;
        EXPECT_TRUE(d.value.deepEquals(c.expected)) << d.value.debugString();
    }

    // Length 00 01 00 00 is 65536, the first that won't fit in two bytes.
    const Amf0::Decoded xml = Amf0::decode(hex("0C 00 01 00 00") + std::string(65536, 'z'));
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(xml.value.text().size(), 65536u);
}

TEST(Amf0, ReferencesShareTheFirstObject) {
    // [ {}, reference 1 ]: the array itself is entry 0 of the table, the object entry 1.
    const std::string bytes = hex("0A 00 00 00 02 03 00 00 09 07 00 01");
    const Amf0::Decoded d = Amf0::decode(bytes);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.value.size(), 2u);
    EXPECT_TRUE(d.value.at(0) == d.value.at(1));  // the same record, not a copy

    // Writing a value that holds one record twice gives the same bytes.
    Value shared = Value::record();
    EXPECT_EQ(toHex(Amf0::encode(Value::list({shared, shared}))), toHex(bytes));

    // Tables start afresh per message: a reference in the second body to the first fails.
    const std::string packet =
        hex("00 00 00 00 00 02"
            "00 01 61 00 01 62 FF FF FF FF 03 00 00 09"
            "00 01 61 00 01 62 FF FF FF FF 07 00 00");
    // The second body is just a reference to entry 0, which the first body's object would fill if
    // the table carried over.
    EXPECT_FALSE(Amf0::decodePacket(packet).ok());
}

TEST(Amf0, HostileBytesGiveErrors) {
    // Two hundred arrays of one item each, nested, with a null at the core: the bytes are
    // complete, so only the depth can fail them.
    std::string deep;
    for (int k = 0; k < 200; ++k) deep += hex("0A 00 00 00 01");
    deep += hex("05");
    std::string deepObjects;
    for (int k = 0; k < 200; ++k) deepObjects += hex("03 00 01 61");

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Counts and lengths are claims the data may not back: 0A FF FF FF FF promises over four
    // billion items with one byte behind it, and must fail like the array of three that holds two.
    // A reference to an object or array still being read is refused, so decoding can't build a
    // cycle. The out-of-range date is finite, about 3.4e38, so a check for NaN and infinity alone
    // would let it through.
    const Case cases[] = {
        {"empty", ""},
        {"short number", hex("00 3F F0")},
        {"missing boolean byte", hex("01")},
        {"string past the end", hex("02 00 05 61")},
        {"long string past the end", hex("0C FF FF FF FF 61")},
        {"huge array count", hex("0A FF FF FF FF 05")},
        {"array count past the data", hex("0A 00 00 00 03 05 05")},
        {"reference to nothing", hex("07 00 00")},
        {"reference past the table", hex("0A 00 00 00 02 05 07 00 05")},
        {"object refers to itself", hex("03 00 01 61 07 00 00 00 00 09")},
        {"array holds itself", hex("0A 00 00 00 01 07 00 00")},
        {"object end as a value", hex("09")},
        {"object end as a property", hex("03 00 01 61 09 00 00 09")},
        {"object without end", hex("03 00 01 61 05")},
        {"object key past the end", hex("03 00 09 61")},
        {"movie clip", hex("04")},
        {"record set", hex("0E")},
        {"switch to AMF3", hex("11 01")},
        {"unknown marker", hex("FE")},
        {"date NaN", hex("0B 7F F8 00 00 00 00 00 00 00 00")},
        {"date infinite", hex("0B 7F F0 00 00 00 00 00 00 00 00")},
        {"date out of range", hex("0B 47 EF FF FF FF FF FF FF 00 00")},
        {"date without time zone", hex("0B 00 00 00 00 00 00 00 00")},
        {"trailing bytes", hex("05 05")},
        {"deep arrays", deep},
        {"deep objects", deepObjects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Amf0::Decoded d = Amf0::decode(c.bytes);
        EXPECT_FALSE(d.ok());
        // On failure the value stays undefined, so a caller can't pick up a half-read one.
        EXPECT_TRUE(d.value.isUndefined());
    }
}

TEST(Amf0, ValueCountIsBounded) {
    // An array of nulls costs one byte per item on the wire but far more once read.
    auto nulls = [](std::uint32_t count) {
        std::string bytes = hex("0A");
        // Writes the count high byte first, as AMF0 does: 258 gives 00 00 01 02.
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((count >> shift) & 0xFF);
        return bytes + std::string(count, '\x05');
    };
    // The array counts as a value too: MAX_VALUES - 1 nulls plus the array reach the limit
    // exactly, and one more null passes it.
    EXPECT_TRUE(Amf0::decode(nulls(Amf0::MAX_VALUES - 1)).ok());
    const Amf0::Decoded over = Amf0::decode(nulls(Amf0::MAX_VALUES));
    EXPECT_FALSE(over.ok());
    // The wording is checked to prove that the count limit stopped it and not some other error.
    EXPECT_NE(over.error.find("too many values"), std::string::npos);
}

TEST(Amf0, WriterRefusesCyclesAndDepth) {
    Value self = Value::record();
    self.set("me", self);
    std::string error;
    EXPECT_TRUE(Amf0::encode(self, &error).empty());
    EXPECT_NE(error.find("cyclic"), std::string::npos);
    self.asRecord().clear();  // break the cycle so the record is freed

    Value deep = Value::list();
    Value inner = deep;
    // inner steps down to each new list while deep keeps hold of the outermost. The chain passes
    // MAX_DEPTH without a cycle, so the depth check alone has to stop it.
    for (int k = 0; k < Amf0::MAX_DEPTH + 5; ++k) {
        Value next = Value::list();
        inner.push(next);
        inner = next;
    }
    error.clear();
    EXPECT_TRUE(Amf0::encode(deep, &error).empty());
    EXPECT_FALSE(error.empty());

    error.clear();
    // An empty key is written 00 00, the start of the object end mark, so the writer refuses it
    // although the decoder reads one.
    EXPECT_TRUE(Amf0::encode(Value::record({{"", 1}}), &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(Amf0, WriterExtras) {
    std::string out;
    Amf0::Writer w(out);
    // Both calls append to out. The zone -120 as a signed 16-bit number is FF 88, and the date
    // itself stays 0.
    w.ecmaArray(rt::Record{{"k", "v"}}).date(rt::DateTime{0}, -120);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(toHex(out), toHex(hex("08 00 00 00 01 00 01 6B 02 00 01 76 00 00 09"
                                    "0B 00 00 00 00 00 00 00 00 FF 88")));
}

TEST(Amf0, RemotingRequestBytes) {
    Amf0::Packet request;
    request.messages.push_back({"svc/m", "/1", Value::list({"A"})});
    // After the zero version and header count comes one message. Its length field is 9: one marker
    // byte, four of count and four for the string A.
    const std::string expected =
        hex("00 00  00 00  00 01"
            "00 05 73 76 63 2F 6D  00 02 2F 31  00 00 00 09"
            "0A 00 00 00 01 02 00 01 41");
    EXPECT_EQ(toHex(Amf0::encodePacket(request)), toHex(expected));

    const Amf0::DecodedPacket back = Amf0::decodePacket(expected);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.packet.messages.size(), 1u);
    EXPECT_EQ(back.packet.messages[0].targetUri, "svc/m");
    EXPECT_EQ(back.packet.messages[0].responseUri, "/1");
    EXPECT_TRUE(back.packet.messages[0].body.deepEquals(Value::list({"A"})));
}

TEST(Amf0, RemotingResponseWithHeaders) {
    // Version 3 answer with one header of unknown length and an onResult and an onStatus body.
    const std::string bytes =
        hex("00 03  00 01"
            "00 02 68 31  01  FF FF FF FF  02 00 01 76"
            "00 02"
            "00 0B 2F 31 2F 6F 6E 52 65 73 75 6C 74  00 04 6E 75 6C 6C  FF FF FF FF"
            "03 00 01 61 00 40 00 00 00 00 00 00 00 00 00 09"
            "00 0B 2F 32 2F 6F 6E 53 74 61 74 75 73  00 00  00 00 00 00"
            "02 00 03 62 61 64");
    // Stated lengths do not delimit the bodies: FF FF FF FF stands for unknown, and the second
    // body states 0 though six bytes of string follow. Both are read by their own markers. Version
    // 3 is accepted while the values remain AMF0.
    const Amf0::DecodedPacket d = Amf0::decodePacket(bytes);
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.packet.version, 3);
    ASSERT_EQ(d.packet.headers.size(), 1u);
    EXPECT_EQ(d.packet.headers[0].name, "h1");
    EXPECT_TRUE(d.packet.headers[0].mustUnderstand);
    EXPECT_EQ(d.packet.headers[0].value.text(), "v");
    ASSERT_EQ(d.packet.messages.size(), 2u);
    EXPECT_EQ(d.packet.messages[0].targetUri, "/1/onResult");
    EXPECT_EQ(d.packet.messages[0].responseUri, "null");
    EXPECT_EQ(d.packet.messages[0].body.get("a").number(), 2);
    EXPECT_EQ(d.packet.messages[1].targetUri, "/2/onStatus");
    EXPECT_EQ(d.packet.messages[1].body.text(), "bad");

    // Our own writer's packet with headers reads back alike.
    Amf0::Packet p = d.packet;
    const Amf0::DecodedPacket again = Amf0::decodePacket(Amf0::encodePacket(p));
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_TRUE(again.packet.messages[0].body.deepEquals(p.messages[0].body));
    EXPECT_EQ(again.packet.headers[0].name, "h1");
}

TEST(Amf0, BrokenPackets) {
    // Version 2 is refused where 0 and 3 are read. An announced count has to be met by data, and a
    // spare byte after the last message fails too.
    const std::string cases[] = {
        "",
        hex("00"),
        hex("00 02 00 00 00 00"),                          // unknown version
        hex("00 00 00 01"),                                // header missing
        hex("00 00 00 00 FF FF"),                          // 65535 messages announced, none there
        hex("00 00 00 00 00 01 00 05 61"),                 // target past the end
        hex("00 00 00 00 00 01 00 00 00 00 00 00 00 00"),  // body missing
        hex("00 00 00 00 00 00 05"),                       // trailing bytes
    };
    for (const std::string& bytes : cases) {
        const Amf0::DecodedPacket d = Amf0::decodePacket(bytes);
        EXPECT_FALSE(d.ok()) << toHex(bytes);
        EXPECT_TRUE(d.packet.messages.empty());
    }
}
