#include "hosts/window/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/cp437.h"

namespace brenix::window {
namespace {

// How long the rest of one key's escape sequence may take to arrive.
constexpr int kSequenceMs = 30;

// Whether the last text written ended its line.
bool atLineStart = true;

} // namespace

void WriteTerminalText(std::string_view cp437) {
    std::string utf8;
    for (const char ch : cp437) {
        if (ch == '\n') {
            utf8 += '\n';
        } else {
            AppendUtf8(utf8, static_cast<uint8_t>(ch));
        }
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    if (!cp437.empty()) atLineStart = cp437.back() == '\n';
    if (cp437.find('\n') != std::string_view::npos) std::fflush(stdout);
}

void FlushTerminal() {
    std::fflush(stdout);
}

void EndTerminalLine() {
    if (!atLineStart) WriteTerminalText("\n");
}

bool InputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<machine::KeyCode> ReadTerminalKey(const volatile std::sig_atomic_t& stop) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return std::nullopt;

    std::optional<machine::KeyCode> key;
    while (!stop) {
        unsigned char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) {
            key = byte;
            break;
        }
        if (got == 0 || errno != EINTR) break; // end of input or a failure: no key will come
    }
    // An arrow or function key is several bytes; take them all, so that none is left for the shell
    // the program returns to.
    if (key) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        unsigned char rest[16];
        while (::poll(&input, 1, kSequenceMs) == 1 && ::read(STDIN_FILENO, rest, sizeof rest) > 0) {
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return key;
}

} // namespace brenix::window
