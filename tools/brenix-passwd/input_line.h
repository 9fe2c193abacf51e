// The line brenix-passwd reads from its standard input: the password, where that is no terminal.
#pragma once

#include <cstddef>

#include "base/result.h"
#include "base/secret.h"

namespace brenix::passwd {

// A longer line on standard input is not a password the login line could take anyway.
constexpr size_t kMaxInputLine = 4096;

// Reads one line (without its line end) from `fd`, a byte at a time, so that nothing after the line is
// taken from the input. False at the end of the input with nothing read. A line longer than
// kMaxInputLine is an Error, and what was read of it is wiped.
Result<bool> ReadInputLine(int fd, SecretString& line);

} // namespace brenix::passwd
