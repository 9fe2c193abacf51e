// The PC's clock: the time of day to the hundredth of a second.
#pragma once

namespace brenix::platform {

struct ClockTime {
    int hours = 0; // 0 to 23
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

} // namespace brenix::platform
