/*
 * Sorts SDL key presses into window commands, pointer keys and the program's key codes, and turns
 * typed text into CP437 codes. Nothing here keeps state. The window's key handler asks for a
 * command first, then a pointer key, and KeyFromPress last, so a press taken earlier never reaches
 * the program. Plain characters come only through KeysFromText: if KeyFromPress answered them too,
 * they would be typed twice.
 */
#include "hosts/window/key_map.h"

#include "base/cp437.h"

namespace brenix::window {
namespace {

namespace keys = machine::keys;

bool Ctrl(Uint16 mod) {
    return (mod & KMOD_CTRL) != 0;
}
bool Alt(Uint16 mod) {
    return (mod & KMOD_ALT) != 0;
}

// The keypad's second meanings, while Num Lock is off.
std::optional<machine::KeyCode> KeypadKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_KP_7: return keys::kHome;
    case SDLK_KP_8: return keys::kUp;
    case SDLK_KP_4: return keys::kLeft;
    case SDLK_KP_6: return keys::kRight;
    case SDLK_KP_2: return keys::kDown;
    case SDLK_KP_1: return keys::kEnd;
    case SDLK_KP_0: return keys::kIns;
    case SDLK_KP_PERIOD: return keys::kDel;
    default: return std::nullopt;
    }
}

} // namespace

bool IsFullScreenToggle(SDL_Keycode sym, Uint16 mod) {
    return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && Alt(mod) && !Ctrl(mod);
}

std::optional<WindowCommand> WindowCommandOf(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
    // Tested before the modifiers, so Print Screen takes a picture whatever else is held.
    if (sym == SDLK_PRINTSCREEN || scancode == SDL_SCANCODE_PRINTSCREEN) return WindowCommand::Picture;
    if (IsFullScreenToggle(sym, mod)) return WindowCommand::FullScreen;
    // Ctrl+Shift and a letter, as terminals take them; the letter as the layout names it. The PC's
    // own Ctrl+S, Ctrl+V and Ctrl+C stay on the keys without Shift.
    if (!Ctrl(mod) || (mod & KMOD_SHIFT) == 0 || Alt(mod)) return std::nullopt;
    switch (sym) {
    case SDLK_s: return WindowCommand::Picture;
    case SDLK_v: return WindowCommand::Paste;
    case SDLK_c: return WindowCommand::Copy;
    default: return std::nullopt;
    }
}

// Modifiers are left to the caller: a release must still be recognised after Ctrl or Shift has
// come up first.
std::optional<hosts::PointerKey> PointerKeyOf(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LEFT: return hosts::PointerKey::Left;
    case SDLK_RIGHT: return hosts::PointerKey::Right;
    case SDLK_UP: return hosts::PointerKey::Up;
    case SDLK_DOWN: return hosts::PointerKey::Down;
    case SDLK_SPACE: return hosts::PointerKey::Space;
    default: return std::nullopt;
    }
}

// Such a press has already given its key in KeyFromPress, whose letter test uses the same
// condition; the two must stay alike. Ctrl with Alt passes, as some layouts type characters that
// way.
bool TextIsFromControlKey(Uint16 mod) {
    return Ctrl(mod) && !Alt(mod);
}

std::optional<machine::KeyCode> KeyFromPress(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
    // Ctrl+Pause is Break, whatever the layout calls the key.
    if (scancode == SDL_SCANCODE_PAUSE || sym == SDLK_PAUSE) {
        return Ctrl(mod) ? std::optional<machine::KeyCode>(keys::kCtrlBreak) : std::nullopt;
    }
    if (Ctrl(mod) && !Alt(mod) && sym >= SDLK_a && sym <= SDLK_z) {
        // The letter keycodes are consecutive: SDLK_c is 2 past SDLK_a, giving 'C'.
        return keys::Ctrl(static_cast<char>('A' + (sym - SDLK_a)));
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return keys::FunctionKey(static_cast<int>(sym - SDLK_F1) + 1);
    // With Num Lock on, the keypad's digits arrive as text instead.
    if ((mod & KMOD_NUM) == 0) {
        if (const auto key = KeypadKey(sym)) return key;
    }
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return keys::kEnter;
    case SDLK_ESCAPE: return keys::kEsc;
    case SDLK_BACKSPACE: return keys::kBackspace;
    case SDLK_TAB: return keys::kTab;
    case SDLK_DELETE: return keys::kDel;
    case SDLK_INSERT: return keys::kIns;
    case SDLK_HOME: return keys::kHome;
    case SDLK_END: return keys::kEnd;
    case SDLK_UP: return keys::kUp;
    case SDLK_DOWN: return keys::kDown;
    case SDLK_LEFT: return Ctrl(mod) ? keys::kCtrlLeft : keys::kLeft;
    case SDLK_RIGHT: return Ctrl(mod) ? keys::kCtrlRight : keys::kRight;
    default: return std::nullopt;
    }
}

TypedText KeysFromText(std::string_view utf8) {
    TypedText typed;
    size_t i = 0;
    while (i < utf8.size()) {
        // Not UTF-8, or a character the set lacks: nothing the PC can show.
        const std::optional<char32_t> ch = NextCharacter(utf8, i);
        // NextCharacter moves i forward, which is what ends the loop. A character's key code is
        // its CP437 byte: é, U+00E9, becomes 0x82.
        const std::optional<uint8_t> code = ch ? UnicodeToCp437(*ch) : std::nullopt;
        if (code) {
            typed.keys.push_back(*code);
        } else {
            // Counted rather than stopping, so the rest is still typed; the caller rings once for
            // each.
            ++typed.unknown;
        }
    }
    return typed;
}

} // namespace brenix::window
