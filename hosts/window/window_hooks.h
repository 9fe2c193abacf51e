// What a program built on the window host may watch or take over, so that a recorder or a screenshot
// key needs no change to the host: the key presses before they are mapped, the input as the machine
// gets it, and each frame as it is shown.
#pragma once

#include <SDL_events.h>

#include "platform/display.h"
#include "platform/keyboard.h"

namespace brenix::window {

class WindowHooks {
public:
    virtual ~WindowHooks() = default;

    // A key press in the window, before the host maps it; true keeps it from the machine.
    virtual bool TakeKeyPress(const SDL_KeyboardEvent& key) {
        (void)key;
        return false;
    }
    // A key put into the machine's keyboard buffer.
    virtual void KeyGiven(platform::KeyCode key) { (void)key; }
    // The mouse as the machine's driver now has it, after a move or a change of a button.
    virtual void MouseGiven(int x, int y, bool left, bool right) {
        (void)x, (void)y, (void)left, (void)right;
    }
    // The frame that was just shown in the window (the pointer is drawn over it, not into it).
    virtual void FramePresented(const platform::Display& display) { (void)display; }
};

} // namespace brenix::window
