// The keys still to be typed, as the hosts share them: what the user types and what a paste types,
// fed to the keyboard buffer in order, each key wiped once it has gone in.
#pragma once

#include <cstddef>
#include <vector>

#include "base/secret.h"
#include "machine/keyboard.h"

namespace brenix::hosts {

// Keys that may be a password's: each block they stood in is wiped when it is given back.
using SecretKeys = std::vector<machine::KeyCode, WipingAllocator<machine::KeyCode>>;

struct PastedKeys {
    SecretKeys keys;
    int unknown = 0;  // characters dropped: code page 437 lacks them, or they are control characters
    bool cut = false; // a line was longer than the line editor holds, and was cut there
};

// The keys of pastes still to be typed, and the keys typed behind them, fed to the keyboard buffer
// one at a time as the program reads them: the buffer never overflows and no key overtakes another.
// Each key is wiped as it goes into the buffer, and what is left when the queue goes.
class TypingQueue {
public:
    TypingQueue() = default;
    TypingQueue(const TypingQueue&) = delete;
    TypingQueue& operator=(const TypingQueue&) = delete;
    ~TypingQueue() { Forget(); }

    // A key the user typed: into the buffer at once, or behind what a paste has still to type.
    void Give(machine::KeyCode key, machine::Keyboard& keyboard);
    // The keys of a paste, behind what is still to be typed.
    void Add(const PastedKeys& pasted);
    // The next key, into an empty buffer; false when none went in.
    bool Feed(machine::Keyboard& keyboard);
    void Forget();

private:
    SecretKeys keys_; // from typed_ on, still to be typed
    size_t typed_ = 0;
};

} // namespace brenix::hosts
