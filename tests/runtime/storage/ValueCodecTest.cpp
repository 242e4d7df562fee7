#include "runtime/storage/ValueCodec.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/Value.h"

using rt::Value;
using rt::ValueDecoder;
using rt::ValueEncoder;

namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

}  // namespace

// What the encoder never writes is refused whole, and what the refused bytes had built is let
// go even when it refers to itself (the leak check of the sanitizer build sees the rest).
TEST(ValueCodec, BytesTheEncoderNeverWritesAreRefused) {
    struct Case {
        const char* what;
        std::string in;
        const char* error;
    };
    const Case cases[] = {
        {"a field named twice", bytes({'R', 2, 1, 'a', 'T', 1, 'a', 'F'}), "record field named twice"},
        // The first "a" is a list holding itself: dropped by the second "a", it would be a
        // cycle nothing reaches.
        {"a field named twice over a list holding itself", bytes({'R', 2, 1, 'a', 'L', 1, 'P', 1, 1, 'a', 'Z'}),
         "record field named twice"},
        {"a reference to nothing yet", bytes({'L', 1, 'P', 1}), "reference to an unknown list or record"},
        {"a count past the bytes", bytes({'L', 9, 'T'}), "value cut short"},
        {"trailing bytes", bytes({'T', 'T'}), "trailing bytes after the value"},
        {"an unknown tag", bytes({'Q'}), "unknown value tag 81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueDecoder decoder;
        Value out = 1;
        std::string error;
        EXPECT_FALSE(decoder.decode(c.in, out, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(out.isUndefined());
    }
}

TEST(ValueCodec, ARecordThatHoldsItselfComesBackShared) {
    Value record = Value::record({{"name", "Ada"}});
    record.set("self", record);
    ValueEncoder encoder;
    const std::string once = encoder.encode(record);
    ValueDecoder decoder;
    Value back;
    std::string error;
    ASSERT_TRUE(decoder.decode(once, back, error)) << error;
    EXPECT_EQ(back.get("name").toText(), "Ada");
    EXPECT_EQ(&back.get("self").asRecord(), &back.asRecord());
    // Both cycles broken by hand, so that the leak check sees none.
    record.asRecord().clear();
    back.asRecord().clear();
}
