// SIGINT and SIGTERM end the program through its own ending, never halfway through a write: the
// handler only raises a flag, which the next input request answers with a quit, and writes a byte
// into a pipe of its own, so that a wait on the pipe ends however near its start the signal comes.
#pragma once

#include <chrono>
#include <csignal>

namespace brenix::window {

// Catches the two signals for as long as it lives and puts back the handlers it replaced. One window
// host runs in a process, so there is one of these at a time.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool Raised() const { return Flag() != 0; }
    // The flag itself, for a blocking read that has to end when it is raised.
    const volatile std::sig_atomic_t& Flag() const;
};

// The end of the pipe that turns readable once a quit signal came, for a wait on other descriptors
// too; -1 where no pipe could be made.
int QuitSignalDescriptor();

// A pause of `span`, which a quit signal ends early; the caller looks at the flag.
void SleepFor(std::chrono::nanoseconds span);

} // namespace brenix::window
