/*
 * Reads a single line into a SecretString with unbuffered one-byte reads, retrying those a signal
 * interrupts.
 */
#include "tools/brenix-passwd/input_line.h"

#include <unistd.h>

#include <cerrno>

namespace brenix::passwd {

Result<bool> ReadInputLine(int fd, SecretString& line) {
    line.clear();
    // Tells an empty line (true) from the end of the input (false); a last line without a line end
    // also gives true.
    bool any = false;
    char ch = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &ch, 1);
        if (got < 0) {
            if (errno == EINTR) continue;
            return SystemError("cannot read the password", errno);
        }
        if (got == 0) break;
        any = true;
        if (ch == '\n') break;
        // Tested before appending: 4096 bytes and a line end pass, a 4097th byte fails.
        if (line.size() == kMaxInputLine) {
            line.Wipe();
            ch = 0;
            return Error{"the password is longer than the 255 characters the login line holds"};
        }
        line += ch;
    }
    ch = 0;
    return any;
}

} // namespace brenix::passwd
