// The machine's local time of day, as the PC's clock shows it, and the local date beside it.
#pragma once

#include <chrono>

#include "base/clock_time.h"

namespace brenix {

// The local time of `now` to the hundredth. A leap second reads as second 59, since the PC's clock
// has no second 60.
ClockTime LocalClock(std::chrono::system_clock::time_point now);
inline ClockTime ReadLocalClock() {
    return LocalClock(std::chrono::system_clock::now());
}

// The local date of `now`, which the PC's clock has no place for: for names that carry the day.
struct LocalDate {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
};
LocalDate LocalDateOf(std::chrono::system_clock::time_point now);

} // namespace brenix
