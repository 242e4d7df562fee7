/*
 * Turns the counts of correct answers per ear into an index, its interval and a verdict, and puts
 * them into words. The right ear's count is taken as successes among all correct answers, and the
 * bounds on that share are stretched from 0..1 to -100..100.
 */
#include "service/Laterality.h"

#include <cmath>
#include <cstdio>

namespace service {

std::optional<Laterality::Interval> Laterality::wilson(long successes, long trials, double z) {
    if (trials <= 0 || successes < 0 || successes > trials) return std::nullopt;
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double z2 = z * z;
    const double centre = p + z2 / (2 * n);
    // At a share of 0 or 1 the first term vanishes, but the second keeps the interval open: 5 of 5
    // gives a low end of about 0.57, not 1.
    const double spread = z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    const double scale = 1 + z2 / n;
    // Rounding may take an end a hair past the share's own bounds.
    return Interval{std::max(0.0, (centre - spread) / scale), std::min(1.0, (centre + spread) / scale)};
}

std::optional<Laterality> Laterality::of(long leftCorrect, long rightCorrect) {
    const auto share = wilson(rightCorrect, leftCorrect + rightCorrect);
    if (!share) return std::nullopt;
    Laterality l;
    l.index = static_cast<double>(rightCorrect - leftCorrect) / static_cast<double>(rightCorrect + leftCorrect) * 100.0;
    l.interval = Interval{(2 * share->low - 1) * 100, (2 * share->high - 1) * 100};
    // Both tests are strict, so an end exactly at 0.5 names no ear.
    l.advantage = share->low > 0.5 ? 1 : share->high < 0.5 ? -1 : 0;
    return l;
}

std::string Laterality::signedNumber(double value) {
    char buffer[32];
    // Whatever rounds to zero is written as the page always wrote it.
    if (std::fabs(value) < 0.05) return "0";
    std::snprintf(buffer, sizeof buffer, "%+.1f", value);
    return buffer;
}

std::string Laterality::reading() const {
    std::string out = signedNumber(index) + " (95 % interval " + signedNumber(interval.low) + " to " +
                      signedNumber(interval.high) + "): ";
    out += advantage > 0 ? "a right-ear advantage" : advantage < 0 ? "a left-ear advantage" : "no clear ear advantage";
    return out;
}

}  // namespace service
