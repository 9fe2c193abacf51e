/*
 * Holds pasted keys, and those typed behind them, until the keyboard buffer is empty enough to
 * take the next.
 */
#include "hosts/common/typing_queue.h"

namespace brenix::hosts {

void TypingQueue::Give(machine::KeyCode key, machine::Keyboard& keyboard) {
    if (typed_ < keys_.size()) {
        keys_.push_back(key);
        return;
    }
    keyboard.Push(key);
}

void TypingQueue::Add(const PastedKeys& pasted) {
    keys_.insert(keys_.end(), pasted.keys.begin(), pasted.keys.end());
}

bool TypingQueue::Feed(machine::Keyboard& keyboard) {
    if (typed_ == keys_.size() || !keyboard.Empty()) return false;
    machine::KeyCode& key = keys_[typed_];
    keyboard.Push(key);
    WipeBytes(&key, sizeof key);
    // Emptying the queue lets Give push straight to the keyboard again.
    if (++typed_ == keys_.size()) Forget();
    return true;
}

void TypingQueue::Forget() {
    // Wiped before clear(), which keeps the storage and its bytes.
    WipeBytes(keys_.data(), keys_.size() * sizeof(machine::KeyCode));
    keys_.clear();
    typed_ = 0;
}

} // namespace brenix::hosts
