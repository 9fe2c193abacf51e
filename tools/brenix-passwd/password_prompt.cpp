#include "tools/brenix-passwd/password_prompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "tools/brenix-passwd/input_line.h"

namespace brenix::passwd {
namespace {

// The terminal as it was before echo was turned off, for the signal handler to put back.
termios savedTerminal{};
volatile sig_atomic_t terminalChanged = 0;

void RestoreTerminalOnSignal(int signalNumber) {
    if (terminalChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// One line of standard input (without its line end), or an Error: `none` where the input ends before
// it.
Result<SecretString> ReadPasswordLine(std::string_view none) {
    SecretString line;
    line.reserve(kMaxInputLine); // one block for the whole line
    const Result<bool> read = ReadInputLine(STDIN_FILENO, line);
    if (!read) return read.error();
    if (!*read) return Error{std::string(none)};
    return line;
}

// Reads the password twice from the terminal, with echo off. The line end the user types is still
// shown, so that the next prompt starts on a new line.
Result<SecretString> ReadFromTerminal(std::string_view shownName) {
    termios quiet{};
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
        return SystemError("cannot set up the terminal", errno);
    }
    quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;

    struct sigaction action {};
    action.sa_handler = RestoreTerminalOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    terminalChanged = 1;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        terminalChanged = 0;
        return SystemError("cannot turn off the terminal's echo", errno);
    }
    struct Restore {
        ~Restore() {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
            terminalChanged = 0;
        }
    } restore;

    std::cerr << "Password for " << shownName << ": " << std::flush;
    Result<SecretString> first = ReadPasswordLine("no password was given");
    if (!first) return first;
    std::cerr << "Retype the password: " << std::flush;
    const Result<SecretString> second = ReadPasswordLine("no password was given");
    if (!second) return second.error();
    if (*first != *second) return Error{"the two passwords differ"};
    return first;
}

} // namespace

Result<SecretString> ReadNewPassword(std::string_view shownName) {
    if (::isatty(STDIN_FILENO)) return ReadFromTerminal(shownName);
    return ReadPasswordLine("no password was given on standard input");
}

} // namespace brenix::passwd
