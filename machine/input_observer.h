// What the program takes from the PC as it takes it: each key it reads from the keyboard buffer, each
// mouse driver call, each reading of the clock and each pause. A recorder listens here, so that what it
// writes follows the program's reads rather than the host's events.
#pragma once

#include <cstddef>
#include <optional>

#include "base/clock_time.h"
#include "machine/keyboard.h"
#include "machine/mouse_driver.h"

namespace brenix::machine {

class InputObserver {
public:
    virtual ~InputObserver() = default;

    // A key read from the buffer. `secret`: it belongs to a hidden line (a password), and must not be
    // kept where it is not meant to be.
    virtual void KeyRead(KeyCode key, bool secret) = 0;
    // The keys waiting in the buffer were dropped.
    virtual void KeysDropped() = 0;
    // A hidden line was taken whole, `lineLength` characters long: the length of the value it gave, or
    // nothing when the line was refused and is typed again.
    virtual void HiddenLineTaken(size_t lineLength, std::optional<size_t> valueLength) = 0;
    // A call of the mouse driver, with its registers as the driver left them (service 3 is a read of
    // the pointer: BX the buttons, CX and DX the position).
    virtual void MouseCalled(uint16_t service, const MouseRegisters& after) = 0;
    virtual void ClockRead(const ClockTime& time) = 0;
    virtual void Paused(int milliseconds) = 0;
};

} // namespace brenix::machine
