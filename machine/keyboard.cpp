/*
 * Translates between key codes and their names. Both directions try the table first, then the
 * rules for Ctrl letters and function keys, and give nothing when neither fits.
 */
#include "machine/keyboard.h"

#include <array>
#include <string>
#include <utility>

namespace brenix::machine::keys {

namespace {

// The keys with a name of their own; the Ctrl letters and function keys are named by rule.
constexpr std::array<std::pair<std::string_view, KeyCode>, 15> kNamed = {{
    {"Enter", kEnter},
    {"Esc", kEsc},
    {"Backspace", kBackspace},
    {"Tab", kTab},
    {"Del", kDel},
    {"Ins", kIns},
    {"Home", kHome},
    {"End", kEnd},
    {"Left", kLeft},
    {"Right", kRight},
    {"Up", kUp},
    {"Down", kDown},
    {"Ctrl+Left", kCtrlLeft},
    {"Ctrl+Right", kCtrlRight},
    {"Ctrl+Break", kCtrlBreak},
}};

} // namespace

// The match is exact, case included: "enter" and "ctrl+Q" give nothing.
std::optional<KeyCode> FromName(std::string_view name) {
    for (const auto& [keyName, code] : kNamed) {
        if (name == keyName) return code;
    }
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl+" && name[5] >= 'A' && name[5] <= 'Z') {
        return Ctrl(name[5]);
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // The first digit may not be 0, so "F05" is refused and each function key has one
        // spelling. "F13" fails the range.
        if (name[1] != '0' && n >= 1 && n <= 12) return FunctionKey(n);
    }
    return std::nullopt;
}

// Codes shared with a Ctrl letter get the table's name: "Ctrl+M" reads as 13, which comes back as
// "Enter".
std::optional<std::string> Name(KeyCode key) {
    for (const auto& [keyName, code] : kNamed) {
        if (key == code) return std::string(keyName);
    }
    if (key >= Ctrl('A') && key <= Ctrl('Z'))
        return "Ctrl+" + std::string(1, static_cast<char>('A' + key - 1));
    if (IsFunctionKey(key)) {
        // F11 and F12 don't follow on from F10's code, hence the two bases: kF1 + 4 gives 5, kF11
        // + 1 gives 12.
        return "F" + std::to_string(key >= kF11 ? key - kF11 + 11 : key - kF1 + 1);
    }
    return std::nullopt;
}

} // namespace brenix::machine::keys
