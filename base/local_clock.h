// The machine's local time of day, as the PC's clock shows it.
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

} // namespace brenix
