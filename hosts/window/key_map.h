// How the window's keyboard becomes the PC's: key presses that give a key code of their own (Enter,
// Esc, the editing keys, the function keys, Ctrl+letters) and typed text in code page 437; and the
// presses the window keeps for its own commands.
#pragma once

#include <SDL_keycode.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/common/pointer_keys.h"
#include "machine/keyboard.h"

namespace brenix::window {

// The key code a key press gives, or nothing when the press gives no key of its own (a letter typed
// without Ctrl, which arrives as text, or a key the PC has no code for).
std::optional<machine::KeyCode> KeyFromPress(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod);

// Whether a key press is the window's own command to switch full screen on and off (Alt+Enter).
bool IsFullScreenToggle(SDL_Keycode sym, Uint16 mod);

// The presses the window keeps for itself: the program never sees them.
enum class WindowCommand {
    FullScreen, // Alt+Enter
    Picture,    // PrintScreen, and Ctrl+Shift+S where the desktop keeps PrintScreen for its own tool
    Paste,      // Ctrl+Shift+V: the clipboard typed as keys
    Copy,       // Ctrl+Shift+C: the screen's text onto the clipboard
};
std::optional<WindowCommand> WindowCommandOf(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod);

// The key a press names for the pointer keys (the arrows and Space), which act while Ctrl and Shift
// are held; nothing for any other key.
std::optional<hosts::PointerKey> PointerKeyOf(SDL_Keycode sym);

// Typed text, while these modifiers are held, is already a key press (Ctrl+letter) and is dropped.
// AltGr, which some systems report as Ctrl+Alt, still types its characters.
bool TextIsFromControlKey(Uint16 mod);

struct TypedText {
    std::vector<machine::KeyCode> keys;
    int unknown = 0; // characters code page 437 has no form for
};

// The code page 437 keys of a piece of typed UTF-8 text.
TypedText KeysFromText(std::string_view utf8);

} // namespace brenix::window
