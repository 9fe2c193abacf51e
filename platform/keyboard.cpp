/*
 * Turns a key's written name into its code, trying the fixed names first, then Ctrl with a capital
 * letter, then the function keys. Matching is exact and case-sensitive, and a name that fits none
 * of these gives nothing.
 */
#include "platform/keyboard.h"

#include <array>
#include <string>
#include <utility>

namespace brenix::platform::keys {

std::optional<KeyCode> FromName(std::string_view name) {
    static const std::array<std::pair<std::string_view, KeyCode>, 15> kNamed = {{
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
        // The first digit may not be 0, so "F01" is refused although n is 1; "F13" fails the
        // range.
        if (name[1] != '0' && n >= 1 && n <= 12) return FunctionKey(n);
    }
    return std::nullopt;
}

} // namespace brenix::platform::keys
