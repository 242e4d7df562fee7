#pragma once

#include <cstdint>

#include "runtime/core/Value.h"

namespace rt {

// A local calendar time broken into its parts (month 1-12, weekday 0 = Sunday).
struct LocalTime {
    int year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, milliseconds = 0, weekday = 4;
};

// The application's clocks: steady milliseconds since start, which never go back, and the
// wall-calendar date-time. Under the headless backend and in tests both are virtual and
// move only when advanced, by exact milliseconds. Main thread only.
class Clock {
public:
    static std::int64_t millisSinceStart();
    static DateTime now();

    static LocalTime toLocal(DateTime t);
    // The date-time of a local calendar time (seconds and milliseconds included).
    static DateTime fromLocal(const LocalTime& t);

    // Virtual time: steady time stands at `startMs`, the date at `date`; both advance together.
    static void useVirtual(std::int64_t startMs = 0, DateTime date = DateTime{1'767'225'600'000});
    static void useReal();
    static bool isVirtual();
    static void advance(std::int64_t ms);
    static void setVirtualDate(DateTime date);
};

}  // namespace rt
