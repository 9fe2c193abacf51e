// A time of day, to the hundredth of a second, as the PC's clock reads it.
#pragma once

namespace brenix {

struct ClockTime {
    int hours = 0; // 0 to 23
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

} // namespace brenix
