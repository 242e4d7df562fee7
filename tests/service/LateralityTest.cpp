// The laterality index's interval and the ear advantage it allows, against figures worked
// by hand.
#include <gtest/gtest.h>

#include "service/Laterality.h"

using service::Laterality;

namespace {

TEST(LateralityTest, wilsonIntervalMatchesHandWorkedFigures) {
    // 8 of 10, z = 1.96: centre 0.8 + z^2 / 20 = 0.99207; spread z * sqrt(0.016 + z^2 / 400)
    // = 0.31362; scale 1 + z^2 / 10 = 1.38415; so (0.67845, 1.30569) / 1.38415.
    const struct {
        long successes, trials;
        double low, high;
    } cases[] = {
        {8, 10, 0.4902, 0.9433}, {0, 5, 0.0, 0.4345},  // an end at the bound, not past it
        {5, 5, 0.5655, 1.0},     {50, 100, 0.4038, 0.5962}, {228, 457, 0.4533, 0.5446}, {1, 1, 0.2065, 1.0},
    };
    for (const auto& c : cases) {
        const auto i = Laterality::wilson(c.successes, c.trials);
        ASSERT_TRUE(i) << c.successes << " of " << c.trials;
        EXPECT_NEAR(i->low, c.low, 5e-5) << c.successes << " of " << c.trials;
        EXPECT_NEAR(i->high, c.high, 5e-5) << c.successes << " of " << c.trials;
        EXPECT_GE(i->low, 0.0);
        EXPECT_LE(i->high, 1.0);
    }
    EXPECT_FALSE(Laterality::wilson(0, 0));
    EXPECT_FALSE(Laterality::wilson(3, 2));
    EXPECT_FALSE(Laterality::wilson(-1, 2));
}

TEST(LateralityTest, anEarAdvantageIsNamedOnlyWhenTheIntervalLeavesZeroOut) {
    const struct {
        long left, right;
        const char* reading;
    } cases[] = {
        // The case that was read as a left-ear advantage: one answer apart in 457.
        {229, 228, "-0.2 (95 % interval -9.3 to +8.9): no clear ear advantage"},
        // The same index of +60 from 10 answers and from 50.
        {2, 8, "+60.0 (95 % interval -2.0 to +88.7): no clear ear advantage"},
        {10, 40, "+60.0 (95 % interval +33.9 to +77.5): a right-ear advantage"},
        {40, 10, "-60.0 (95 % interval -77.5 to -33.9): a left-ear advantage"},
        {0, 5, "+100.0 (95 % interval +13.1 to +100.0): a right-ear advantage"},
        {3, 3, "0 (95 % interval -62.5 to +62.5): no clear ear advantage"},
        {100, 140, "+16.7 (95 % interval +4.0 to +28.8): a right-ear advantage"},
    };
    for (const auto& c : cases) {
        const auto li = Laterality::of(c.left, c.right);
        ASSERT_TRUE(li) << c.left << " " << c.right;
        EXPECT_EQ(li->reading(), c.reading);
        // The index lies inside its own interval.
        EXPECT_LE(li->interval.low, li->index);
        EXPECT_GE(li->interval.high, li->index);
    }
    EXPECT_FALSE(Laterality::of(0, 0));
}

}  // namespace
