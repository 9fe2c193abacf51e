// A time of day, to the hundredth of a second, as the PC's clock reads it, and its conversions to and
// from milliseconds into the day.
#pragma once

#include <cstdint>

namespace brenix {

struct ClockTime {
    int hours = 0; // 0 to 23
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

constexpr int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

constexpr int64_t MsOfDay(const ClockTime& time) {
    return ((time.hours * 60LL + time.minutes) * 60 + time.seconds) * 1000 + time.hundredths * 10LL;
}

// The time of day `ms` milliseconds into a day, any whole number of days before or after taken away;
// what is below a hundredth is dropped.
constexpr ClockTime ClockTimeAt(int64_t ms) {
    ms = (ms % kMsPerDay + kMsPerDay) % kMsPerDay;
    return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

} // namespace brenix
