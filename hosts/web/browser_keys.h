// How the page's keyboard becomes the PC's: the browser names each key press (KeyboardEvent.key and
// .code); the editing keys, the function keys, Ctrl+letters and Ctrl+Break give key codes of their own,
// a key that types a character gives its code page 437 code.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "hosts/common/pointer_keys.h"
#include "machine/keyboard.h"

namespace brenix::web {

struct BrowserKeyPress {
    std::string_view key;  // KeyboardEvent.key: "Enter", "ArrowLeft", "a", "é"
    std::string_view code; // KeyboardEvent.code: the physical key, "Pause", "KeyA"
    bool ctrl = false;
    bool alt = false;
};

struct PcKeys {
    std::vector<machine::KeyCode> keys;
    int unknown = 0; // typed characters code page 437 has no form for: each rings the bell
};

// The keys a press gives: none for a key the PC has no code for (Shift, a dead key, Alt+Enter).
PcKeys KeysFromBrowser(const BrowserKeyPress& press);

// The key a press or release names for the pointer keys (the arrows and Space), which act while Ctrl
// and Shift are held; nothing for any other key.
std::optional<hosts::PointerKey> PointerKeyOf(std::string_view key, std::string_view code);

} // namespace brenix::web
