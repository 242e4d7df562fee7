#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/Value.h"

namespace fw {

// Numbers, money amounts, clock texts, zero-padded integers and date-time texts.
class Formatter {
public:
    Formatter() = delete;

    static constexpr const char* NZ_DOLLARS = "NZD";
    static constexpr const char* BRITISH_POUNDS = "GBP";
    static constexpr const char* US_DOLLARS = "USD";
    static constexpr const char* JAPANESE_YEN = "JPY";
    static constexpr const char* AUSTRALIAN_DOLLARS = "AUD";
    static constexpr const char* EUROS = "EUR";
    static constexpr const char* GENERIC_DOLLARS = "$";

    static constexpr double SEC_TO_HR = 1.0 / 60 / 60;
    static constexpr double HR_TO_SEC = 3600;
    static constexpr double SEC_TO_MIN = 1.0 / 60;
    static constexpr double MIN_TO_SEC = 60;

    static std::string formatInt(double value, bool european = false);
    // decimalPlaces -1: the shortest text of the number; otherwise exactly that many
    // decimals (at most 20), halves rounded up. European: "." between thousands, "," before
    // the fraction.
    static std::string formatFloat(double value, int decimalPlaces = -1, bool european = false);
    // "£1,234.50", "¥3.00", "-5,00€"; "$" for every other currency code.
    static std::string formatCost(double value, std::string_view currencyCode, int decimalPlaces = 2);
    // 3725.5 -> "1:02:05"; 65 -> "1:05"; 5 -> "5".
    static std::string formatSecToTime(double value, bool includeHours = false, bool includeMinutes = false,
                                       bool includeMS = false, bool padHours = false, bool padMinutes = false,
                                       bool padSeconds = false);
    static std::string zeroPad(std::int64_t number, int width);
    // "YYYY-MM-DD hh:mm:ss" in local time.
    static std::string dateToMysqlStr(rt::DateTime date);

    // The digits of a whole number with `separator` between groups of three from the right.
    static std::string groupThousands(std::string_view digits, char separator);
    // The shortest decimal text of a finite number, never in exponent form.
    static std::string plainText(double value);
};

}  // namespace fw
