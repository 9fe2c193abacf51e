#include "hosts/window/signals.h"

#include <ctime>

namespace brenix::window {
namespace {

volatile std::sig_atomic_t quitSignal = 0;
struct sigaction savedInt {};
struct sigaction savedTerm {};

extern "C" void OnQuitSignal(int) {
    quitSignal = 1;
}

} // namespace

QuitSignals::QuitSignals() {
    quitSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, so that a blocking read of the terminal ends; SA_RESETHAND, so that a second
    // signal ends the process at once should the clean ending hang.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &savedInt);
    sigaction(SIGTERM, &action, &savedTerm);
}

QuitSignals::~QuitSignals() {
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGTERM, &savedTerm, nullptr);
}

const volatile std::sig_atomic_t& QuitSignals::Flag() const {
    return quitSignal;
}

void SleepFor(std::chrono::nanoseconds span) {
    const auto ns = span.count();
    timespec pause{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    ::nanosleep(&pause, nullptr);
}

} // namespace brenix::window
