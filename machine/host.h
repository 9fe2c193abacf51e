// What a host gives the emulated PC: the machine's state, a way to wait for input, the clock, pauses,
// the bell, and the terminal that text mode stands for.
#pragma once

#include <stdexcept>
#include <string_view>

#include "base/clock_time.h"
#include "machine/cpu.h"
#include "machine/display.h"
#include "machine/input_observer.h"
#include "machine/keyboard.h"
#include "machine/mouse_driver.h"

namespace brenix::machine {

struct DosVersion {
    int major = 6;
    int minor = 22; // hundredths: 2.10 is {2, 10}
};

// The hardware of the emulated PC, owned by the host so that it outlives one run of the program.
struct Machine {
    Display display;
    Keyboard keyboard;
    MouseDriver mouse;
    Cpu cpu;
    // Told of every input the program takes, where a recorder is attached; not owned.
    InputObserver* observer = nullptr;
};

// What a host answers when the program asks it for input.
enum class HostAnswer {
    Continue, // go on (the request may be repeated)
    Quit,     // the user asked to leave (the window was closed, a signal came): end the program
};

// Thrown by a host to stop a run at once, without the program's own ending (a script that ran out).
class HostStop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Host {
public:
    virtual ~Host() = default;

    Machine& GetMachine() { return machine_; }

    virtual DosVersion GetDosVersion() { return {}; }

    // Switches the display into the 640 x 480, 16-colour mode. False when the display cannot show it.
    virtual bool EnterGraphicsMode() { return true; }
    // Called at the end, just before the display goes back to text mode.
    virtual void LeaveGraphicsMode() {}

    // A key read found the keyboard buffer empty: put keys into it, or wait until there are some.
    virtual HostAnswer WaitForKey() = 0;
    // Called before every mouse read, so that the host can bring the pointer's state up to date.
    virtual HostAnswer BeforeMouseRead() { return HostAnswer::Continue; }

    virtual ClockTime ReadClock() = 0;
    // A pause of the program's own (hosts without real time only move their clock on).
    virtual void Sleep(int milliseconds) = 0;
    virtual void Bell() {}
    // Text the program wrote on the text-mode screen, as a terminal would show it.
    virtual void TextOutput(std::string_view cp437) { (void)cp437; }
    // The program wrote, replaced or created a file in its folder: a host that keeps a copy of the
    // folder elsewhere (the web page's browser storage) brings the copy up to date.
    virtual void FilesChanged() {}
    // A note for the user beside the screen, in plain words (a damaged file, a write that failed): the
    // window's and the replay's standard error, a line below the page's screen.
    virtual void Note(std::string_view text) { (void)text; }

private:
    Machine machine_;
};

} // namespace brenix::machine
