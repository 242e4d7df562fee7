/*
 * Serves steady and calendar time either from the system clocks or from a pair of virtual
 * counters, chosen by one flag that the reading methods check on each call. The conversions
 * between DateTime and local parts use the system's time zone in both modes.
 */
#include "runtime/core/Clock.h"

#include <chrono>
#include <ctime>

namespace rt {

namespace {

using Steady = std::chrono::steady_clock;

const Steady::time_point g_start = Steady::now();
bool g_virtual = false;
std::int64_t g_virtualMs = 0;
std::int64_t g_virtualDateMs = 0;

}  // namespace

std::int64_t Clock::millisSinceStart() {
    if (g_virtual) return g_virtualMs;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - g_start).count();
}

DateTime Clock::now() {
    if (g_virtual) return DateTime{g_virtualDateMs};
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return DateTime{std::chrono::duration_cast<std::chrono::milliseconds>(since).count()};
}

LocalTime Clock::toLocal(DateTime t) {
    std::int64_t secs = t.ms / 1000;
    std::int64_t ms = t.ms % 1000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms becomes second -1
    // with 999 ms.
    if (ms < 0) {
        ms += 1000;
        secs -= 1;
    }
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hours = tm.tm_hour;
    lt.minutes = tm.tm_min;
    lt.seconds = tm.tm_sec;
    lt.milliseconds = static_cast<int>(ms);
    lt.weekday = tm.tm_wday;
    return lt;
}

// The weekday is ignored, and mktime carries fields that are out of range, so hour 25 falls on the
// next day.
DateTime Clock::fromLocal(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hours;
    tm.tm_min = t.minutes;
    tm.tm_sec = t.seconds;
    // A negative value lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    std::time_t tt = mktime(&tm);
    return DateTime{static_cast<std::int64_t>(tt) * 1000 + t.milliseconds};
}

void Clock::useVirtual(std::int64_t startMs, DateTime date) {
    g_virtual = true;
    g_virtualMs = startMs;
    g_virtualDateMs = date.ms;
}

void Clock::useReal() { g_virtual = false; }

bool Clock::isVirtual() { return g_virtual; }

void Clock::advance(std::int64_t ms) {
    if (ms < 0) ms = 0;  // steady time never goes back
    g_virtualMs += ms;
    g_virtualDateMs += ms;
}

// Moves the date alone; steady time stays where it is, so measured intervals are not disturbed.
void Clock::setVirtualDate(DateTime date) { g_virtualDateMs = date.ms; }

}  // namespace rt
