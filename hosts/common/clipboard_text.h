// The clipboard's text as the hosts share it: pasted text typed as keys, as if the user typed it, and
// the screen's text, read from its pixels, to be copied out. The window and the page use the same rules.
#pragma once

#include <string>
#include <string_view>

#include "hosts/common/typing_queue.h"
#include "machine/display.h"

namespace brenix::hosts {

// The keys that type a pasted UTF-8 text: each character in code page 437, a line end (LF, CR LF or
// CR) as Enter, a tab as Tab. Other control characters type nothing. A line is cut at the 255
// characters a typed line holds.
PastedKeys KeysFromPaste(std::string_view utf8);

// The screen's text as it reads from the pixels, in UTF-8: each row up to the last that is not blank,
// its trailing blanks cut, followed by a line end. A cell that holds no character of the set (a
// window's frame, a button's edge, the taskbar) is a blank.
std::string ScreenTextToCopy(const machine::Display& display);

} // namespace brenix::hosts
