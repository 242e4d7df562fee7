/*
 * Turns dates between text, calendar fields and a count of days, with std::chrono doing the
 * calendar arithmetic. parse() is where a date is checked; text() and daysSinceEpoch() take the
 * public fields as they are. Only localDateOf(), and today() through it, depends on the machine's
 * time zone.
 */
#include "service/CivilDate.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace service {

std::optional<CivilDate> CivilDate::parse(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < lengths[p]; ++i) {
            const char c = text[starts[p] + i];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const std::chrono::year_month_day ymd{std::chrono::year(parts[0]),
                                          std::chrono::month(static_cast<unsigned>(parts[1])),
                                          std::chrono::day(static_cast<unsigned>(parts[2]))};
    // The right shape may still name no date: "2023-02-30" gets this far and fails here.
    if (!ymd.ok()) return std::nullopt;
    return CivilDate{parts[0], parts[1], parts[2]};
}

CivilDate CivilDate::today() {
    return localDateOf(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

CivilDate CivilDate::localDateOf(long long epochMs) {
    // Floor division, so that times before the epoch fall on the day they belong to.
    long long seconds = epochMs / 1000;
    // For -1 ms the division gives 0 with remainder -1, so the second becomes -1, the last of 1969
    // in UTC; -1000 has remainder 0 and stays at -1.
    if (epochMs % 1000 < 0) --seconds;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Fills a tm of this call's own, where localtime() would share one between threads. Its years
    // count from 1900 and its months from 0.
    localtime_r(&t, &local);
    return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

CivilDate CivilDate::fromDaysSinceEpoch(long days) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    return CivilDate{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string CivilDate::text() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

long CivilDate::daysSinceEpoch() const {
    const std::chrono::sys_days days{std::chrono::year_month_day{std::chrono::year(year),
                                                                 std::chrono::month(static_cast<unsigned>(month)),
                                                                 std::chrono::day(static_cast<unsigned>(day))}};
    return static_cast<long>(days.time_since_epoch().count());
}

}  // namespace service
