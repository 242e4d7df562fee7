/*
 * Checks the JSON reader and writer against the runtime's own values. Reading is tested for exact
 * results, for malformed text and for its limits on nesting and on the number of values; writing
 * is tested for values that JSON cannot express. Both sides report problems through an error
 * string, with an undefined value or an empty text as the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/net/Json.h"

using rt::Json;
using rt::Value;

TEST(Json, ParsesIntoValues) {
    struct Case {
        const char* text;
        Value expected;
    };
    // The largest 64-bit integer has no exact double, so both sides round to the same neighbour, 2
    // to the power 64. When a key is repeated the later value wins: "b" ends as 2.
    const Case cases[] = {
        {"null", Value(nullptr)},
        {"true", Value(true)},
        {" -12.5e1 ", Value(-125.0)},
        {"18446744073709551615", Value(18446744073709551615.0)},
        {R"("a\u00e9\n")", Value("a\xC3\xA9\n")},
        {"[]", Value::list()},
        {R"([1,"x",[null]])", Value::list({1, "x", Value::list({nullptr})})},
        {R"({"b":1,"a":{"c":[true]},"b":2})",
         Value::record({{"b", 2}, {"a", Value::record({{"c", Value::list({true})}})}})},
    };
    for (const Case& c : cases) {
        const Json::Parsed p = Json::parse(c.text);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error;
        EXPECT_TRUE(p.value.deepEquals(c.expected)) << c.text << " gave " << p.value.debugString();
    }
}

TEST(Json, BadTextGivesErrors) {
    // The brackets are balanced, so depth is the sole reason to refuse this text.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    const std::string cases[] = {"",    "   ",          "{",        R"({"a":})", "[1,]",     "nul",
                                 "1 2", R"({"a":1} x)", "\"\xFF\"", "NaN",       "'single'", deep};
    for (const std::string& text : cases) {
        const Json::Parsed p = Json::parse(text);
        EXPECT_FALSE(p.ok()) << text;
        // Undefined, not null, since null is what the valid text "null" gives.
        EXPECT_TRUE(p.value.isUndefined()) << text;
    }
    // Nesting of exactly MAX_DEPTH is still accepted; the limit is inclusive.
    std::string justDeepEnough(Json::MAX_DEPTH, '[');
    justDeepEnough += std::string(Json::MAX_DEPTH, ']');
    EXPECT_TRUE(Json::parse(justDeepEnough).ok());

    // The array and its three items are four values.
    EXPECT_TRUE(Json::parse("[1,2,3]", 4).ok());
    EXPECT_FALSE(Json::parse("[1,2,3]", 3).ok());
    EXPECT_FALSE(Json::parse(R"({"a":{"b":1}})", 2).ok());
}

TEST(Json, WritesAsAScriptWould) {
    // An undefined property is left out, but an undefined list item becomes null so that later
    // items keep their positions. NaN also becomes null, and a date is written as its number,
    // 1500.
    const Value v = Value::record({{"code", "AB"},
                                   {"skipped", Value()},
                                   {"none", nullptr},
                                   {"n", 3},
                                   {"big", 1e300},
                                   {"half", 0.5},
                                   {"nan", std::nan("")},
                                   {"when", rt::DateTime{1500}},
                                   {"list", Value::list({Value(), false, "q\""})}});
    EXPECT_EQ(
        Json::stringify(v),
        R"({"code":"AB","none":null,"n":3,"big":1e+300,"half":0.5,"nan":null,"when":1500,"list":[null,false,"q\""]})");
    EXPECT_EQ(Json::stringify(Value("\xFF")), "\"\xEF\xBF\xBD\"");

    // A list that contains itself would have no end when written, so the writer must detect it and
    // return an error.
    Value self = Value::list();
    self.push(self);
    std::string error;
    EXPECT_EQ(Json::stringify(self, &error), "");
    EXPECT_FALSE(error.empty());
    // Breaks the cycle, so that the list no longer holds a reference to itself.
    self.asList().clear();
}
