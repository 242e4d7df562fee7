#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// A calendar date without time or zone, as dates of birth are given.
struct CivilDate {
    int year = 1970, month = 1, day = 1;

    // Exactly "YYYY-MM-DD" naming a real date; anything else gives none.
    static std::optional<CivilDate> parse(std::string_view text);
    // Today in the machine's local time.
    static CivilDate today();
    // The local date of a time given in milliseconds since the Unix epoch.
    static CivilDate localDateOf(long long epochMs);

    // The date that many days after 1970-01-01.
    static CivilDate fromDaysSinceEpoch(long days);

    std::string text() const;
    // Days since 1970-01-01.
    long daysSinceEpoch() const;
    // Whole days from this date to `later` (negative when `later` is earlier).
    long daysUntil(const CivilDate& later) const { return later.daysSinceEpoch() - daysSinceEpoch(); }
};

}  // namespace service
