// The keyboard buffer. A key is a 16-bit code: 0 to 255 is a character code as the keyboard delivers
// it (Enter is 13, Esc 27, Backspace 8, Tab 9, Ctrl+A to Ctrl+Z 1 to 26); the codes from 0x100 on are
// the keys that give no character, as 0x100 plus the key's scan code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"

namespace brenix::machine {

using KeyCode = uint16_t;

namespace keys {
constexpr KeyCode kBackspace = 8;
constexpr KeyCode kTab = 9;
constexpr KeyCode kEnter = 13;
constexpr KeyCode kEsc = 27;
constexpr KeyCode kCtrlC = 3;
constexpr KeyCode Ctrl(char letter) {
    return static_cast<KeyCode>(letter - 'A' + 1);
}

constexpr KeyCode kExtended = 0x100;
constexpr KeyCode kF1 = kExtended + 59; // F1 to F10 are 59 to 68
constexpr KeyCode kF11 = kExtended + 133;
constexpr KeyCode kF12 = kExtended + 134;
constexpr KeyCode kHome = kExtended + 71;
constexpr KeyCode kUp = kExtended + 72;
constexpr KeyCode kLeft = kExtended + 75;
constexpr KeyCode kRight = kExtended + 77;
constexpr KeyCode kEnd = kExtended + 79;
constexpr KeyCode kDown = kExtended + 80;
constexpr KeyCode kIns = kExtended + 82;
constexpr KeyCode kDel = kExtended + 83;
constexpr KeyCode kCtrlLeft = kExtended + 115;
constexpr KeyCode kCtrlRight = kExtended + 116;
constexpr KeyCode kCtrlBreak = 0x200;

constexpr KeyCode FunctionKey(int n) {
    return n <= 10 ? static_cast<KeyCode>(kF1 + n - 1) : static_cast<KeyCode>(kF11 + n - 11);
}
constexpr bool IsFunctionKey(KeyCode key) {
    return (key >= kF1 && key < kF1 + 10) || key == kF11 || key == kF12;
}

// The key of a name as scripts and tests write it ("Enter", "Ctrl+Left", "F5", "Ctrl+Q").
std::optional<KeyCode> FromName(std::string_view name);
// The name FromName takes for a key, or nothing for a key without one (the characters).
std::optional<std::string> Name(KeyCode key);
} // namespace keys

// A ring of key slots inside the object itself, so that no key is ever copied to memory given back
// elsewhere: a key read is wiped from its slot, and emptying the buffer wipes every slot.
class Keyboard {
public:
    // More keys than a person can type ahead; beyond it a key is dropped, as a full buffer does.
    static constexpr size_t kCapacity = 4096;

    bool Push(KeyCode key) {
        if (count_ >= kCapacity) return false;
        slots_[(first_ + count_) % kCapacity] = key;
        ++count_;
        return true;
    }
    std::optional<KeyCode> Pop() {
        if (count_ == 0) return std::nullopt;
        KeyCode& slot = slots_[first_];
        const KeyCode key = slot;
        WipeBytes(&slot, sizeof slot);
        first_ = (first_ + 1) % kCapacity;
        --count_;
        return key;
    }
    bool Empty() const { return count_ == 0; }
    void Clear() {
        WipeBytes(slots_.data(), sizeof slots_);
        first_ = 0;
        count_ = 0;
    }

private:
    std::array<KeyCode, kCapacity> slots_{};
    size_t first_ = 0;
    size_t count_ = 0;
};

} // namespace brenix::machine
