#include "hosts/web/browser_keys.h"

#include <optional>
#include <string>

#include "base/cp437.h"

namespace brenix::web {
namespace {

namespace keys = machine::keys;

// The keys the browser names by a word of its own, and the PC key each gives.
std::optional<machine::KeyCode> NamedKey(std::string_view key, bool ctrl) {
    struct Named {
        std::string_view name;
        machine::KeyCode plain;
        machine::KeyCode withCtrl;
    };
    static constexpr Named kNamed[] = {
        {"Enter", keys::kEnter, keys::kEnter},
        {"Escape", keys::kEsc, keys::kEsc},
        {"Backspace", keys::kBackspace, keys::kBackspace},
        {"Tab", keys::kTab, keys::kTab},
        {"Delete", keys::kDel, keys::kDel},
        {"Insert", keys::kIns, keys::kIns},
        {"Home", keys::kHome, keys::kHome},
        {"End", keys::kEnd, keys::kEnd},
        {"ArrowUp", keys::kUp, keys::kUp},
        {"ArrowDown", keys::kDown, keys::kDown},
        {"ArrowLeft", keys::kLeft, keys::kCtrlLeft},
        {"ArrowRight", keys::kRight, keys::kCtrlRight},
    };
    for (const Named& named : kNamed) {
        if (named.name == key) return ctrl ? named.withCtrl : named.plain;
    }
    for (int n = 1; n <= 12; ++n) {
        if (key == "F" + std::to_string(n)) return keys::FunctionKey(n);
    }
    return std::nullopt;
}

// Whether the browser names the key by what it types rather than by a word: its names of keys are
// words of ASCII letters and digits.
bool IsTyped(std::string_view key) {
    return key.size() == 1 || (!key.empty() && static_cast<unsigned char>(key[0]) >= 0x80);
}

} // namespace

PcKeys KeysFromBrowser(const BrowserKeyPress& press) {
    PcKeys out;
    // Break is Ctrl with the Pause key, whatever the browser calls the key then ("Pause", "Cancel").
    if (press.code == "Pause" || press.key == "Pause") {
        if (press.ctrl) out.keys.push_back(keys::kCtrlBreak);
        return out;
    }
    // Ctrl with a letter is a control code; AltGr, which some systems report as Ctrl+Alt, still types.
    const bool controlKey = press.ctrl && !press.alt;
    if (controlKey && press.key.size() == 1) {
        const char letter = press.key[0];
        if (letter >= 'a' && letter <= 'z') return {{keys::Ctrl(static_cast<char>(letter - 'a' + 'A'))}, 0};
        if (letter >= 'A' && letter <= 'Z') return {{keys::Ctrl(letter)}, 0};
    }
    if (const auto named = NamedKey(press.key, press.ctrl)) {
        out.keys.push_back(*named);
        return out;
    }
    if (!IsTyped(press.key) || controlKey) return out;
    if (const Result<std::string> typed = Utf8ToCp437(press.key)) {
        for (const char ch : *typed)
            out.keys.push_back(static_cast<uint8_t>(ch));
    } else {
        out.unknown = 1;
    }
    return out;
}

std::optional<hosts::PointerKey> PointerKeyOf(std::string_view key, std::string_view code) {
    if (key == "ArrowLeft") return hosts::PointerKey::Left;
    if (key == "ArrowRight") return hosts::PointerKey::Right;
    if (key == "ArrowUp") return hosts::PointerKey::Up;
    if (key == "ArrowDown") return hosts::PointerKey::Down;
    if (key == " " || code == "Space") return hosts::PointerKey::Space;
    return std::nullopt;
}

} // namespace brenix::web
