// The clipboard in the window: pasted text typed as keys, as if the user typed it, and the screen's
// text, read from its pixels, copied out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/clipboard_text.h"

namespace brenix::window {

// The rules of pasting and copying are the hosts' own (hosts/common/clipboard_text.h).
using hosts::KeysFromPaste;
using hosts::PastedKeys;
using hosts::ScreenTextToCopy;
using hosts::TypingQueue;

} // namespace brenix::window
