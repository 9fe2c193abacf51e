// The clipboard's text as the hosts share it: pasted text typed as keys, as if the user typed it, and
// the screen's text, read from its pixels, to be copied out. The window and the page use the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"
#include "machine/display.h"
#include "machine/keyboard.h"

namespace brenix::machine {

// Keys that may be a password's: each block they stood in is wiped when it is given back.
using SecretKeys = std::vector<KeyCode, WipingAllocator<KeyCode>>;

struct PastedKeys {
    SecretKeys keys;
    int unknown = 0;  // characters dropped: code page 437 lacks them, or they are control characters
    bool cut = false; // a line was longer than the line editor holds, and was cut there
};

// The keys that type a pasted UTF-8 text: each character in code page 437, a line end (LF, CR LF or
// CR) as Enter, a tab as Tab. Other control characters type nothing. A line is cut at the 255
// characters a typed line holds.
PastedKeys KeysFromPaste(std::string_view utf8);

// The keys of pastes still to be typed, and the keys typed behind them, fed to the keyboard buffer
// one at a time as the program reads them: the buffer never overflows and no key overtakes another.
// Each key is wiped as it goes into the buffer, and what is left when the queue goes.
class TypingQueue {
public:
    TypingQueue() = default;
    TypingQueue(const TypingQueue&) = delete;
    TypingQueue& operator=(const TypingQueue&) = delete;
    ~TypingQueue() { Forget(); }

    // A key the user typed: into the buffer at once, or behind what a paste has still to type.
    void Give(KeyCode key, Keyboard& keyboard);
    // The keys of a paste, behind what is still to be typed.
    void Add(const PastedKeys& pasted);
    // The next key, into an empty buffer; false when none went in.
    bool Feed(Keyboard& keyboard);
    void Forget();

private:
    SecretKeys keys_; // from typed_ on, still to be typed
    size_t typed_ = 0;
};

// The screen's text as it reads from the pixels, in UTF-8: each row up to the last that is not blank,
// its trailing blanks cut, followed by a line end. A cell that holds no character of the set (a
// window's frame, a button's edge, the taskbar) is a blank.
std::string ScreenTextToCopy(const Display& display);

} // namespace brenix::machine
