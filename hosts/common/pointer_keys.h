// The pointer keys, the same in every host with a keyboard: while Ctrl and Shift are held, each press
// of an arrow (a key held down repeats) moves the mouse pointer a step, and Space holds the left button
// down until it is let go, so that every button can be reached without a mouse. The host names the key;
// the program never sees these presses, and the keyboard buffer never takes them.
#pragma once

#include "machine/mouse_driver.h"

namespace brenix::hosts {

// How far one press moves the pointer, in frame pixels.
inline constexpr int kPointerKeyStep = 8;

enum class PointerKey { Left, Right, Up, Down, Space };

class PointerKeys {
public:
    struct Effect {
        bool taken = false;         // the press or release was a pointer key's: the program never sees it
        bool buttonChanged = false; // the left button went down or came up: the host tells the driver
    };

    // A press of `key`, or a repeat of one held down, with the modifiers held then. An arrow moves the
    // driver's pointer one step, held by the driver to the range the program set.
    Effect Press(PointerKey key, bool ctrl, bool shift, bool alt, machine::MouseDriver& mouse);
    // A release of `key`: the button held by Space comes up, whatever is held by then.
    Effect Release(PointerKey key);
    // The keyboard went elsewhere (the window lost the focus): the button held by Space comes up, since
    // its release will not be seen. Returns whether it was down.
    bool LetGo();

    // Whether Space holds the left button down.
    bool ButtonDown() const { return button_; }

private:
    bool button_ = false;
};

} // namespace brenix::hosts
