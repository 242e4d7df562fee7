/*
 * Compares formatted numbers, prices, times and dates with exact strings, mostly from tables of
 * cases. Two formatters are covered, and they treat surplus digits differently: Formatter rounds
 * numbers and prices but cuts milliseconds, while FormattingUtil cuts throughout. Many cases sit
 * where binary fractions or signs could tip the last digit, so a change in the arithmetic is
 * likely to show here first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "frameworks/utils/Formatter.h"
#include "frameworks/utils/FormattingUtil.h"
#include "runtime/core/Clock.h"

using fw::Formatter;

TEST(Formatter, Numbers) {
    struct Case {
        double value;
        int places;
        bool european;
        const char* expected;
    };
    // With places at -1 the number keeps the decimals it has, written without an exponent.
    // Rounding comes before grouping: 999.999 at two places becomes 1000.00 and so gains a comma.
    const Case cases[] = {
        {999, 0, false, "999"},
        {1000, 0, false, "1,000"},
        {-1234.6, 0, false, "-1,235"},
        {-1500, 0, false, "-1,500"},
        {1234567.891, 2, false, "1,234,567.89"},
        {1234567.891, 2, true, "1.234.567,89"},
        {0.5, 0, false, "1"},  // halves round up
        {2.5, 0, false, "3"},
        {1.005, 2, false, "1.00"},  // the double lies below 1.005
        {999.999, 2, false, "1,000.00"},
        {0.1, 3, false, "0.100"},
        {1234.5, -1, false, "1,234.5"},
        {1e21, -1, false, "1,000,000,000,000,000,000,000"},
        {0.000001, -1, false, "0.000001"},
        {-0.0, -1, false, "0"},
        {12, 25, false, "12.00000000000000000000"},  // at most 20 decimals
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatter::formatFloat(c.value, c.places, c.european), c.expected) << c.value << " " << c.places;
    EXPECT_EQ(Formatter::formatInt(1234567, true), "1.234.567");
    EXPECT_EQ(Formatter::formatFloat(std::nan("")), "NaN");
}

TEST(Formatter, Costs) {
    struct Case {
        double value;
        const char* code;
        int places;
        const char* expected;
    };
    // The size is rounded apart from the sign, so 0.125 becomes 0.13 and the minus then goes in
    // front of the symbol. Euros put the symbol last and swap comma and point. An unknown code
    // falls back to the dollar sign.
    const Case cases[] = {
        {-5, Formatter::EUROS, 2, "-5,00€"},
        {1234.5, Formatter::BRITISH_POUNDS, 2, "£1,234.50"},
        {3, "XYZ", 2, "$3.00"},
        {3, Formatter::NZ_DOLLARS, 2, "$3.00"},
        {1500, Formatter::JAPANESE_YEN, 0, "¥1,500"},
        {-0.125, Formatter::US_DOLLARS, 2, "-$0.13"},
        {1234567.5, Formatter::EUROS, 1, "1.234.567,5€"},
    };
    for (const Case& c : cases) EXPECT_EQ(Formatter::formatCost(c.value, c.code, c.places), c.expected) << c.value;
}

TEST(Formatter, SecondsToTime) {
    struct Case {
        double value;
        // hours and minutes force that part to show even when it is zero, and ms adds three
        // decimals. The pad flags give the leading part two digits; parts after a colon have two
        // anyway.
        bool hours, minutes, ms, padH, padM, padS;
        const char* expected;
    };
    // 3725.5 is 1 * 3600 + 2 * 60 + 5.5; without ms the half second is cut, which leaves 1:02:05.
    const Case cases[] = {
        {3725.5, false, false, false, false, false, false, "1:02:05"},
        {3725.5, false, false, true, false, false, false, "1:02:05.500"},
        {65, false, false, false, false, false, false, "1:05"},
        {5, false, false, false, false, false, false, "5"},
        {5, false, false, false, false, false, true, "05"},
        {5, true, false, false, false, false, false, "0:00:05"},
        {5, false, true, false, false, false, false, "0:05"},
        {5, true, false, false, true, false, false, "00:00:05"},
        {65, false, false, false, false, true, false, "01:05"},
        {0.042, false, false, true, false, false, false, "0.042"},
        {360000, false, false, false, true, false, false, "100:00:00"},  // a hundred hours keep their digits
        {2.3, false, false, true, false, false, false, "2.300"},         // not the binary fraction's 2.299
        {4.35, false, false, true, false, false, false, "4.350"},
        {2.3456, false, false, true, false, false, false, "2.345"},  // milliseconds are cut, not rounded
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatter::formatSecToTime(c.value, c.hours, c.minutes, c.ms, c.padH, c.padM, c.padS), c.expected)
            << c.value;
}

TEST(Formatter, ZeroPadAndDates) {
    EXPECT_EQ(Formatter::zeroPad(7, 3), "007");
    EXPECT_EQ(Formatter::zeroPad(1234, 2), "1234");
    EXPECT_EQ(Formatter::zeroPad(0, 0), "0");
    // The minus counts towards the width: -5 in 3 places has room for one zero. A longer number is
    // never shortened.
    EXPECT_EQ(Formatter::zeroPad(-5, 3), "-05");
    EXPECT_EQ(Formatter::zeroPad(-1234, 3), "-1234");
    // A value that rounds to zero loses its minus, while -0.6 rounds to -1 and keeps it.
    EXPECT_EQ(Formatter::formatInt(-0.4), "0");
    EXPECT_EQ(Formatter::formatFloat(-0.001, 2), "0.00");
    EXPECT_EQ(Formatter::formatInt(-0.6), "-1");

    // The date is made from local time, so the zone is fixed first; tzset makes the C library take
    // up the new setting.
    setenv("TZ", "UTC", 1);
    tzset();
    rt::LocalTime t;
    t.year = 2026;
    // Months count from 1, so 3 is written as 03.
    t.month = 3;
    t.day = 7;
    t.hours = 9;
    t.minutes = 5;
    t.seconds = 1;
    EXPECT_EQ(Formatter::dateToMysqlStr(rt::Clock::fromLocal(t)), "2026-03-07 09:05:01");
}

TEST(FormattingUtil, CommasAndOneDecimal) {
    const fw::FormattingUtil& f = fw::FormattingUtil::instance();
    EXPECT_EQ(f.intWithComma(999), "999");
    EXPECT_EQ(f.intWithComma(1234567.9), "1,234,567");
    // Cuts towards zero: -1234.9 becomes -1,234, where rounding would give -1,235.
    EXPECT_EQ(f.intWithComma(-1234.9), "-1,234");
    EXPECT_EQ(f.intWithComma(0), "0");
    struct Case {
        double value;
        const char* expected;
    };
    // One decimal is shown and the rest is cut, so 0.99 gives 0.9. Still, 2.3 must not slip to 2.2
    // because of its binary fraction.
    for (Case c : {Case{1234.56, "1,234.5"}, Case{12.3, "12.3"}, Case{123.45, "123.4"}, Case{1234, "1,234.0"},
                   Case{2.3, "2.3"}, Case{0, "0.0"}, Case{0.99, "0.9"}, Case{1000000.05, "1,000,000.0"}})
        EXPECT_EQ(f.numberWithComma(c.value), c.expected) << c.value;
    // A tower of 100 px at scale 0.75 and 0.016 m per px.
    EXPECT_EQ(f.numberWithComma(100 * 0.75 * 0.016), "1.2");
}
