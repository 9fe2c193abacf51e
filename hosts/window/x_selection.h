// The X selections (the clipboard, and the primary selection the middle button pastes) read with Xlib
// over a connection of the window's own: the video library reads none of 1 MiB or more, which X hands
// over in pieces (the ICCCM's INCR transfer).
#pragma once

#include <string>

#include "base/secret.h"

struct SDL_Window;

namespace brenix::window {

enum class XSelection { Clipboard, Primary };

// What a read of a selection came to.
struct XSelectionText {
    enum class Outcome {
        NotOnX, // the window is not on X: the video library's answer stands
        Ours,   // the window holds the selection itself: the video library's answer stands
        Read,   // `text` is what the selection's owner gave, in UTF-8
        Failed, // nothing could be read: `why` says why, in a user's words
    };
    Outcome outcome = Outcome::NotOnX;
    SecretString text;
    std::string why;
};

// How long the owner of a selection may keep the window waiting for its answer, or for each piece of
// a large one.
constexpr int kSelectionWaitSeconds = 2;

// Reads the text of `which` from the program that holds it. `ours` is the window that took the
// selection when the window last copied (XSelectionOwner), 0 for none.
XSelectionText ReadXSelection(SDL_Window* window, XSelection which, unsigned long ours);

// The X window that holds `which` now, or 0 (none, or not on X). Asked over the window's own connection,
// so that a selection just taken there is seen.
unsigned long XSelectionOwner(SDL_Window* window, XSelection which);

} // namespace brenix::window
