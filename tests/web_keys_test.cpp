// The page's keyboard: what each key press the browser reports gives the program.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/web/browser_keys.h"

namespace brenix::web {
namespace {

namespace keys = machine::keys;
using Keys = std::vector<machine::KeyCode>;

TEST(BrowserKeys, EachPressGivesThePcKeysOrTheBell) {
    struct Case {
        BrowserKeyPress press;
        Keys keys;
        int unknown;
    };
    const Case cases[] = {
        {{"Enter", "Enter"}, {keys::kEnter}, 0},
        {{"Enter", "NumpadEnter"}, {keys::kEnter}, 0},
        {{"Escape", "Escape"}, {keys::kEsc}, 0},
        {{"Backspace", "Backspace"}, {keys::kBackspace}, 0},
        {{"Tab", "Tab"}, {keys::kTab}, 0},
        {{"Delete", "Delete"}, {keys::kDel}, 0},
        {{"Insert", "Insert"}, {keys::kIns}, 0},
        {{"Home", "Home"}, {keys::kHome}, 0},
        {{"End", "End"}, {keys::kEnd}, 0},
        {{"ArrowUp", "ArrowUp"}, {keys::kUp}, 0},
        {{"ArrowDown", "ArrowDown"}, {keys::kDown}, 0},
        {{"ArrowLeft", "ArrowLeft"}, {keys::kLeft}, 0},
        {{"ArrowRight", "ArrowRight"}, {keys::kRight}, 0},
        {{"ArrowLeft", "ArrowLeft", true}, {keys::kCtrlLeft}, 0},
        {{"ArrowRight", "ArrowRight", true}, {keys::kCtrlRight}, 0},
        {{"F1", "F1"}, {keys::FunctionKey(1)}, 0},
        {{"F10", "F10"}, {keys::FunctionKey(10)}, 0},
        {{"F11", "F11"}, {keys::kF11}, 0},
        {{"F12", "F12"}, {keys::kF12}, 0},
        {{"F13", "F13"}, {}, 0},
        // Ctrl+letters are control codes, whatever the Shift key does; Ctrl+Alt (AltGr) still types.
        {{"a", "KeyA", true}, {keys::Ctrl('A')}, 0},
        {{"Q", "KeyQ", true}, {keys::Ctrl('Q')}, 0},
        {{"z", "KeyZ", true}, {keys::Ctrl('Z')}, 0},
        {{"@", "KeyQ", true, true}, {'@'}, 0},
        {{"1", "Digit1", true}, {}, 0},
        // Break: Ctrl with the Pause key, which the browser may then call "Cancel".
        {{"Pause", "Pause", true}, {keys::kCtrlBreak}, 0},
        {{"Cancel", "Pause", true}, {keys::kCtrlBreak}, 0},
        {{"Pause", "Pause"}, {}, 0},
        // Typed characters in code page 437; one the set lacks rings the bell.
        {{"a", "KeyA"}, {'a'}, 0},
        {{"A", "KeyA"}, {'A'}, 0},
        {{" ", "Space"}, {' '}, 0},
        {{"\xC3\xA9", "Digit2"}, {130}, 0}, // é
        {{"\xC3\x9F", "Minus"}, {225}, 0},  // ß
        {{"\xE2\x82\xAC", "KeyE"}, {}, 1},  // €
        {{"\xF0\x9F\x98\x80", ""}, {}, 1},  // an emoji
        // Keys that give nothing: modifiers, dead keys, keys the PC lacks.
        {{"Shift", "ShiftLeft"}, {}, 0},
        {{"Control", "ControlLeft", true}, {}, 0},
        {{"Dead", "BracketLeft"}, {}, 0},
        {{"PageUp", "PageUp"}, {}, 0},
        {{"Unidentified", ""}, {}, 0},
    };
    for (const Case& c : cases) {
        const PcKeys got = KeysFromBrowser(c.press);
        EXPECT_EQ(got.keys, c.keys) << c.press.key << " (" << c.press.code << ") ctrl " << c.press.ctrl;
        EXPECT_EQ(got.unknown, c.unknown) << c.press.key;
    }
}

TEST(BrowserKeys, ThePointerKeysAreTheArrowsAndSpaceByWhatTheBrowserCallsThem) {
    struct Case {
        std::string_view key;
        std::string_view code;
        std::optional<hosts::PointerKey> pointerKey;
    };
    const Case cases[] = {
        {"ArrowLeft", "ArrowLeft", hosts::PointerKey::Left},
        {"ArrowRight", "ArrowRight", hosts::PointerKey::Right},
        {"ArrowUp", "ArrowUp", hosts::PointerKey::Up},
        {"ArrowDown", "ArrowDown", hosts::PointerKey::Down},
        {" ", "Space", hosts::PointerKey::Space},
        // A layout or a keyboard that names Space otherwise still has the key where it is.
        {"Unidentified", "Space", hosts::PointerKey::Space},
        {" ", "", hosts::PointerKey::Space},
        {"Home", "Home", std::nullopt},
        {"a", "KeyA", std::nullopt},
        {"Enter", "Enter", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointerKeyOf(c.key, c.code), c.pointerKey) << c.key << " (" << c.code << ")";
    }
}

} // namespace
} // namespace brenix::web
