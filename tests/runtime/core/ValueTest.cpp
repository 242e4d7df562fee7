/*
 * Pins how script values behave: which operations share a list or record and which copy it, how
 * values convert to number, text and boolean, and when two count as equal. Copying a Value or
 * nesting it in a container shares the list or record behind it, and deepCopy is the way to an
 * independent one. Since sharing permits cycles, the last test also checks that printing one ends,
 * and takes its cycles apart by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/core/Value.h"

using rt::Value;

TEST(Value, ListsAndRecordsAreSharedByReference) {
    Value rec = Value::record({{"a", 1}});
    Value alias = rec;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
    alias.set("b", "two");
    EXPECT_EQ(rec.get("b").text(), "two");
    EXPECT_TRUE(rec == alias);

    Value copy = rec.deepCopy();
    copy.set("a", 5);
    EXPECT_EQ(rec.get("a").number(), 1);
    EXPECT_FALSE(rec == copy);
    EXPECT_FALSE(rec.deepEquals(copy));

    Value list = Value::list({1, "x"});
    Value nested = Value::record({{"items", list}});
    // The list is already inside nested, so the third item must show up there too.
    list.push(true);
    EXPECT_EQ(nested.get("items").size(), 3u);
}

TEST(Value, RecordKeepsFirstInsertionOrder) {
    rt::Record r;
    r.set("z", 1);
    r.set("a", 2);
    // Setting z again replaces its value in place: the order stays z, a and the size stays 2.
    r.set("z", 3);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.fields()[0].first, "z");
    EXPECT_EQ(r.fields()[0].second.number(), 3);
    EXPECT_TRUE(r.erase("z"));
    EXPECT_FALSE(r.erase("z"));
    EXPECT_TRUE(r.get("missing").isUndefined());
}

TEST(Value, Coercions) {
    struct Case {
        Value v;
        double number;
        const char* text;
        bool boolean;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {Value(), nan, "undefined", false},
        {Value(nullptr), 0, "null", false},
        {Value(true), 1, "true", true},
        {Value(0), 0, "0", false},
        {Value(-2.5), -2.5, "-2.5", true},
        {Value(""), 0, "", false},
        {Value("  42 "), 42, "  42 ", true},
        {Value("1e3"), 1000, "1e3", true},
        {Value("0x1F"), 31, "0x1F", true},
        {Value("12abc"), nan, "12abc", true},
        {Value("nan"), nan, "nan", true},
        {Value(rt::DateTime{1500}), 1500, "1500", true},
        {Value::list({1, Value(), "b"}), nan, "1,,b", true},
        {Value::record(), nan, "[object Object]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.debugString());
        // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(c.v.toNumber()));
        else
            EXPECT_EQ(c.v.toNumber(), c.number);
        EXPECT_EQ(c.v.toText(), c.text);
        EXPECT_EQ(c.v.toBoolean(), c.boolean);
    }
}

// Numbers as text are written the way a script writes them: the shortest digits that read
// back the same, in plain notation from 1e-7 up to 1e21 and only beyond that with an
// exponent. A score of 100000 must never go out as "1e+05".
TEST(Value, NumbersAsTextKeepPlainNotationBelow1e21) {
    const std::pair<double, const char*> cases[] = {
        {100000, "100000"},
        {1500000, "1500000"},
        {2147483647, "2147483647"},
        {-1e20, "-100000000000000000000"},
        {123456789012, "123456789012"},
        {1.5e10, "15000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.00001, "0.00001"},
        {-0.000001, "-0.000001"},
        {1e21, "1e+21"},
        {1.25e22, "1.25e+22"},
        {1e-7, "1e-7"},
        {-2.5e-8, "-2.5e-8"},
        {-0.0, "0"},
        {5e-324, "5e-324"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(Value(n).toText(), text) << text;
    // A DateTime prints the number it holds, under the same plain notation rule.
    EXPECT_EQ(Value(rt::DateTime{1'767'225'600'000}).toText(), "1767225600000");
}

TEST(Value, EqualityAndDeepEquality) {
    EXPECT_TRUE(Value(1) == Value(1.0));
    EXPECT_FALSE(Value(1) == Value("1"));
    EXPECT_FALSE(Value(std::nan("")) == Value(std::nan("")));
    EXPECT_TRUE(Value() == Value());
    EXPECT_FALSE(Value() == Value(nullptr));
    Value a = Value::record({{"x", Value::list({1, 2})}, {"y", "t"}});
    Value b = Value::record({{"y", "t"}, {"x", Value::list({1, 2})}});
    // On records == asks whether both sides share one record; deepEquals compares the contents and
    // ignores field order.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.deepEquals(b));
    // get hands back the shared list, so this push changes b itself to [1, 2, 3].
    b.get("x").push(3);
    EXPECT_FALSE(a.deepEquals(b));
}

TEST(Value, CyclicDumpTerminates) {
    Value r = Value::record();
    r.set("self", r);
    EXPECT_EQ(r.debugString(), "{self: {...}}");
    Value l = Value::list({1});
    l.push(l);
    l.push(Value::list({l, 2}));
    // The list is [1, itself, [itself, 2]]. A list met again while it is being printed gives empty
    // text, so the parts are "1", "" and ",2", joined as "1,,,2".
    EXPECT_EQ(l.toText(), "1,,,2");
    l.asList().clear();
    r.asRecord().clear();  // break the cycle so the record is freed
}
