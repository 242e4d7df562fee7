#pragma once

#include <optional>
#include <string>

namespace service {

// The laterality index of the correct answers, LI = (R - L) / (R + L) x 100, with a 95 %
// confidence interval: a Wilson score interval on p = R / (R + L), mapped to the index as
// (2p - 1) x 100. An ear advantage is named only when the interval for p leaves 0.5 out.
struct Laterality {
    // The normal quantile of a two-sided 95 % interval.
    static constexpr double Z95 = 1.959963984540054;

    struct Interval {
        double low = 0, high = 0;
    };

    double index = 0;
    Interval interval;  // of the index
    // -1 a left-ear advantage, +1 a right-ear one, 0 no clear advantage.
    int advantage = 0;

    // None when neither ear has a correct answer.
    static std::optional<Laterality> of(long leftCorrect, long rightCorrect);
    // The Wilson score interval for `successes` of `trials`; none without trials.
    static std::optional<Interval> wilson(long successes, long trials, double z = Z95);

    // "+12.3 (95 % interval +2.1 to +22.0): a right-ear advantage", and the like.
    std::string reading() const;
    // The index with its sign, one decimal: "+12.3", "-0.2"; "0" for what rounds to zero.
    static std::string signedNumber(double value);
};

}  // namespace service
