// The text-mode screen, which is the terminal the program was started from: what the program writes
// there goes to standard output, and a key wait reads one key from the terminal.
#pragma once

#include <csignal>
#include <optional>
#include <string_view>

#include "machine/keyboard.h"

namespace brenix::window {

// Writes code page 437 text to standard output as UTF-8; "\n" is a line end.
void WriteTerminalText(std::string_view cp437);
void FlushTerminal();
// Ends a line left open (the key wait's message, when a signal ended the wait), so that what the
// terminal shows next starts on a line of its own.
void EndTerminalLine();

// Whether standard input is a terminal that a key can be read from.
bool InputIsTerminal();

// Reads one key from the terminal, raw and without echo, the rest of a key's escape sequence
// included. Nothing when `stop` is set (by a signal) before a key comes, or when reading fails.
std::optional<machine::KeyCode> ReadTerminalKey(const volatile std::sig_atomic_t& stop);

} // namespace brenix::window
