/*
 * Turns numbers, money, durations and dates into display text. Formatting of amounts runs through
 * formatFloat, which splits off the sign, gets plain digits from plainText or fixedText, and then
 * groups the whole part and joins the fraction. Durations are cut into whole parts counted from
 * milliseconds, and zeroPad serves the date text.
 */
#include "frameworks/utils/Formatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "frameworks/utils/ClassUtil.h"
#include "runtime/core/Clock.h"

namespace fw {

TP_REGISTER_CLASS(fw::Formatter);

namespace {

// Text of a whole number held in a double ("-0" never appears).
std::string wholeText(double whole) {
    char buf[400];
    // Adding 0.0 turns a negative zero into a positive one. The buffer suffices because the
    // largest double has 309 digits.
    std::snprintf(buf, sizeof buf, "%.0f", whole + 0.0);
    return buf;
}

// The number with zeros in front up to `n` digits; a longer number keeps all of its digits
// (100 hours stay "100", not "00").
std::string padded(double number, std::size_t n) {
    std::string s = wholeText(number);
    // The comparison also guards the unsigned subtraction, which would wrap for a longer text.
    if (s.size() < n) s.insert(0, n - s.size(), '0');
    return s;
}

// `value` (finite, >= 0) with exactly `places` decimals, halves rounded up, from the exact
// decimal expansion of the double.
std::string fixedText(double value, int places) {
    std::vector<char> buf(1500);
    // No double needs more than 1074 decimals, so 1100 print it exactly, and the longest result
    // still fits the 1500 characters.
    std::snprintf(buf.data(), buf.size(), "%.1100f", value);
    std::string exact(buf.data());
    const std::size_t dot = exact.find('.');
    std::string digits = exact.substr(0, dot) + exact.substr(dot + 1, static_cast<std::size_t>(places));
    // The first dropped digit decides alone, since the text is exact. 0.125 to two places gives
    // "0.13", but 1.005 is stored slightly below its written value and gives "1.00".
    const bool up = exact[dot + 1 + static_cast<std::size_t>(places)] >= '5';
    if (up) {
        std::size_t i = digits.size();
        // Carries the rounding leftwards through nines. 9.99 to one place starts as "99", becomes
        // "00", gains a leading 1 and ends as "10.0".
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) digits.insert(digits.begin(), '1');
        }
    }
    // Counted from the right after the carry, because the whole part may have grown by a digit.
    const std::size_t wholeLen = digits.size() - static_cast<std::size_t>(places);
    if (places == 0) return digits;
    return digits.substr(0, wholeLen) + "." + digits.substr(wholeLen);
}

}  // namespace

std::string Formatter::plainText(double value) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return wholeText(value);
    return std::string(buf, end);
}

std::string Formatter::groupThousands(std::string_view digits, char separator) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    // The leftmost group takes what is left over from groups of three: seven digits start with a
    // group of one, as in "1,234,567".
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i >= first && (i - first) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

std::string Formatter::formatInt(double value, bool european) { return formatFloat(value, 0, european); }

std::string Formatter::formatFloat(double value, int decimalPlaces, bool european) {
    // Infinity and NaN have no digits to split or round, so they leave before the digit handling.
    if (!std::isfinite(value)) return rt::Value(value).toText();
    const bool negative = value < 0;
    value = std::fabs(value);
    const std::string text =
        decimalPlaces == -1 ? plainText(value) : fixedText(value, std::clamp(decimalPlaces, 0, 20));
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    // Without a dot, npos + 1 wraps to 0 and substr would return the whole number again as its
    // fraction, hence the test.
    const std::string fraction = (dot == std::string::npos || decimalPlaces == 0) ? "" : text.substr(dot + 1);

    // A negative number that rounds to nothing shows no sign: -0.4 is "0", not "-0".
    const bool allZero = text.find_first_not_of("0.") == std::string::npos;
    std::string out = negative && !allZero ? "-" : "";
    out += groupThousands(whole, european ? '.' : ',');
    if (!fraction.empty()) {
        out += european ? ',' : '.';
        out += fraction;
    }
    return out;
}

std::string Formatter::formatCost(double value, std::string_view currencyCode, int decimalPlaces) {
    const bool euro = currencyCode == EUROS;
    // The amount is formatted without its sign so that the minus can go before the currency
    // symbol: -5 dollars gives "-$5.00".
    const std::string amount = formatFloat(std::fabs(value), decimalPlaces, euro);
    std::string out;
    if (currencyCode == BRITISH_POUNDS)
        out = "£" + amount;
    else if (currencyCode == JAPANESE_YEN)
        out = "¥" + amount;
    else if (euro)
        out = amount + "€";
    else
        out = "$" + amount;
    return value < 0 ? "-" + out : out;
}

std::string Formatter::formatSecToTime(double value, bool includeHours, bool includeMinutes, bool includeMS,
                                       bool padHours, bool padMinutes, bool padSeconds) {
    // Whole milliseconds first, each part from them: 2.3 s is 2300 ms, where splitting the
    // binary fraction would leave 2.2999... and show "2.299".
    const double totalMs = std::trunc(std::round(value * 1000 * 1e6) / 1e6);
    // Each unit is taken from what the larger ones leave. 3725.5 s is 3725500 ms: 1 hour leaves
    // 125500, 2 minutes leave 5500, then come 5 seconds and 500 ms.
    const double hours = std::trunc(totalMs / (HR_TO_SEC * 1000));
    double rest = totalMs - hours * HR_TO_SEC * 1000;
    const double minutes = std::trunc(rest / (MIN_TO_SEC * 1000));
    rest -= minutes * MIN_TO_SEC * 1000;
    const double seconds = std::trunc(rest / 1000);
    const double ms = rest - seconds * 1000;

    std::string out;
    const bool showHours = hours > 0 || includeHours;
    if (showHours) out += (padHours ? padded(hours, 2) : wholeText(hours)) + ":";
    // Once hours are shown, minutes must be too, even when 0: 3605 s reads "1:00:05", while "1:05"
    // would mean 65 s.
    const bool showMinutes = minutes > 0 || showHours || includeMinutes;
    if (showMinutes) out += (padMinutes || showHours ? padded(minutes, 2) : wholeText(minutes)) + ":";
    out += padSeconds || showMinutes ? padded(seconds, 2) : wholeText(seconds);
    if (includeMS) out += "." + padded(ms, 3);
    return out;
}

std::string Formatter::zeroPad(std::int64_t number, int width) {
    std::string s = std::to_string(number);
    // The zeros go after a minus sign: -5 to width 3 is "-05", not "0-5".
    const std::size_t sign = number < 0 ? 1 : 0;
    // The size is compared as a signed number, so a negative width adds nothing. The minus sign
    // counts towards the width.
    if (static_cast<int>(s.size()) < width) s.insert(sign, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string Formatter::dateToMysqlStr(rt::DateTime date) {
    const rt::LocalTime t = rt::Clock::toLocal(date);
    return std::to_string(t.year) + "-" + zeroPad(t.month, 2) + "-" + zeroPad(t.day, 2) + " " + zeroPad(t.hours, 2) +
           ":" + zeroPad(t.minutes, 2) + ":" + zeroPad(t.seconds, 2);
}

}  // namespace fw
