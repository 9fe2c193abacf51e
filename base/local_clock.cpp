#include "base/local_clock.h"

#include <algorithm>
#include <ctime>

namespace brenix {

ClockTime LocalClock(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // to_time_t may round; take the hundredths from the part below the whole second it gave.
    auto below = duration_cast<milliseconds>(now - system_clock::from_time_t(seconds)).count();
    below = std::clamp<decltype(below)>(below, 0, 999);
    return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(below / 10)};
}

LocalDate LocalDateOf(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace brenix
