#include "hosts/window/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace brenix::window {
namespace {

volatile std::sig_atomic_t quitSignal = 0;
struct sigaction savedInt {};
struct sigaction savedTerm {};
// The self-pipe: made once for the process, as the handler may write into it at any time.
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void OnQuitSignal(int) {
    quitSignal = 1;
    if (wakeWrite >= 0) {
        const int saved = errno;
        const char byte = 1;
        // A full pipe already wakes every wait.
        [[maybe_unused]] const ssize_t wrote = ::write(wakeWrite, &byte, 1);
        errno = saved;
    }
}

} // namespace

QuitSignals::QuitSignals() {
    if (wakeRead < 0) {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = ends[0];
            wakeWrite = ends[1];
        }
    }
    // A signal of an earlier host in the same process is not this one's.
    char drained[64];
    while (wakeRead >= 0 && ::read(wakeRead, drained, sizeof drained) > 0) {
    }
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

int QuitSignalDescriptor() {
    return wakeRead;
}

void SleepFor(std::chrono::nanoseconds span) {
    const auto ns = span.count();
    const timespec pause{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    if (wakeRead < 0) {
        ::nanosleep(&pause, nullptr);
        return;
    }
    pollfd signal{wakeRead, POLLIN, 0};
    ::ppoll(&signal, 1, &pause, nullptr);
}

} // namespace brenix::window
