#include <cstdio>

#include "services/run_time.h"

namespace brenix {

std::string TimeOfDay() {
    RunContext& context = Context();
    ClockTime t = context.host.ReadClock();
    if (context.machine.observer != nullptr) context.machine.observer->ClockRead(t);
    // Half a second or more rounds the second up, carrying on; the hour is not wrapped at midnight.
    if (t.hundredths >= 50) {
        if (++t.seconds == 60) {
            t.seconds = 0;
            if (++t.minutes == 60) {
                t.minutes = 0;
                ++t.hours;
            }
        }
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
    return text;
}

void Pause(int milliseconds) {
    RunContext& context = Context();
    if (context.machine.observer != nullptr) context.machine.observer->Paused(milliseconds);
    context.host.Sleep(milliseconds);
}

void ClearKeyboard() {
    RunContext& context = Context();
    context.machine.keyboard.Clear();
    if (context.machine.observer != nullptr) context.machine.observer->KeysDropped();
}

} // namespace brenix
