// brenix-passwd: adds, changes, deletes and lists the accounts in "accounts.dat" of the current
// directory, the file the login window checks.
//
// Names and passwords are taken as UTF-8 and stored as the code page 437 bytes that the login line
// delivers, so only what some typed line there delivers is taken.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_file.h"
#include "base/cp437.h"
#include "base/escape_text.h"
#include "base/line_typing.h"
#include "base/process_setup.h"
#include "base/result.h"
#include "base/secret.h"
#include "tools/brenix-passwd/input_line.h"

namespace {

using namespace brenix;
using brenix::passwd::kMaxInputLine;

constexpr std::string_view kUsage = "usage: brenix-passwd NAME\n"
                                    "       brenix-passwd --delete NAME [--force]\n"
                                    "       brenix-passwd --list\n"
                                    "       brenix-passwd --help\n";

constexpr std::string_view kHelp =
    "Keeps the accounts of the login window in accounts.dat, in the current directory.\n"
    "\n"
    "  brenix-passwd NAME           add the account NAME, or change its password\n"
    "  brenix-passwd --delete NAME  delete the account NAME; the last account only with --force,\n"
    "                               which removes accounts.dat, so that the next start of brenix\n"
    "                               enrols a new owner (not while the file holds damaged lines,\n"
    "                               which removing it would lose)\n"
    "  brenix-passwd --list         list the names of the accounts, one a line\n"
    "  brenix-passwd -h, --help     show this help\n"
    "\n"
    "The password is read twice, without echo, from the terminal; where standard input is not a\n"
    "terminal, it is the first line read from it. Only a hash of it is stored (Argon2id).\n"
    "\n"
    "Names and passwords are taken in UTF-8 and must be something the login line can deliver: characters\n"
    "of code page 437, at most 255 of them, no tab and no control character but those of Ctrl+A, D, O,\n"
    "P, Q, S, V, W, X, Y and Z. One that begins or ends with a blank or holds a comma is typed at the\n"
    "login in double quotes (smith, john as \"smith, john\"), so it cannot also hold a double quote;\n"
    "nor can a value begin with one. The tool says how to type a name or password that needs quotes.\n"
    "\n"
    "Every change holds the lock accounts.dat.lock while it reads and rewrites the file, so changes\n"
    "made at the same time never lose one another; one that waits more than 5 seconds gives up and\n"
    "changes nothing. The new file is written beside the old one and renamed into place, so it is never\n"
    "left half written. Lines that hold no usable account are kept as they are, and admit nobody.\n"
    "Where accounts.dat does not exist, the first start of brenix enrols the owner's account.\n"
    "\n"
    "Exit status: 0 on success, 1 on failure (nothing is changed), 2 for bad arguments.\n";

constexpr std::string_view kProgram = "brenix-passwd: ";

const std::string kPath(kAccountsFileName);

// The terminal as it was before echo was turned off, for the signal handler to put back.
termios savedTerminal{};
volatile sig_atomic_t terminalChanged = 0;

void RestoreTerminalOnSignal(int signalNumber) {
    if (terminalChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

std::string ShownName(std::string_view cp437) {
    std::string out;
    for (const char ch : cp437)
        AppendUtf8(out, static_cast<uint8_t>(ch));
    return out;
}

// The line that delivers this text at the login, or an Error saying why no line does.
Result<SecretString> LineFor(std::string_view text, std::string_view what) {
    const std::string subject = "the " + std::string(what);
    if (text.empty()) return Error{subject + " is empty"};
    Result<SecretString> line = LineTyping(text, subject);
    if (!line) return Error{line.error().message + ", so it cannot be typed at the login"};
    return line;
}

// The code page 437 form of a name given on the command line.
Result<std::string> NameBytes(std::string_view utf8) {
    Result<std::string> bytes = Utf8ToCp437(utf8);
    if (!bytes) return Error{"the name cannot be typed at the login: " + bytes.error().message};
    return bytes;
}

// A name for a new account, and the line that types it at the login.
struct NewName {
    std::string bytes;
    std::string line;
};

Result<NewName> NewAccountName(std::string_view utf8) {
    Result<std::string> bytes = NameBytes(utf8);
    if (!bytes) return bytes.error();
    const Result<SecretString> line = LineFor(*bytes, "name");
    if (!line) return line.error();
    return NewName{std::move(bytes).value(), std::string(std::string_view(*line))};
}

// One line of standard input (without its line end), or an Error: `none` where the input ends before
// it.
Result<SecretString> ReadPasswordLine(std::string_view none) {
    SecretString line;
    line.reserve(kMaxInputLine); // one block for the whole line
    const Result<bool> read = brenix::passwd::ReadInputLine(STDIN_FILENO, line);
    if (!read) return read.error();
    if (!*read) return Error{std::string(none)};
    return line;
}

// Reads the password twice from the terminal, with echo off. The line end the user types is still
// shown, so that the next prompt starts on a new line.
Result<SecretString> ReadFromTerminal(std::string_view shownName) {
    termios quiet{};
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return SystemError("cannot set up the terminal", errno);
    quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;

    struct sigaction action {};
    action.sa_handler = RestoreTerminalOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signalNumber, &action, nullptr);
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

// A new password as the account keeps it: the code page 437 bytes the login line delivers, and the
// number of double quotes it is typed with there (0, 1 or 2).
struct NewPassword {
    SecretString bytes;
    size_t quotes = 0;
};

// Reads the password for an account: twice from a terminal, else the first line of standard input.
Result<NewPassword> ReadNewPassword(std::string_view shownName) {
    const Result<SecretString> typed = ::isatty(STDIN_FILENO)
                                           ? ReadFromTerminal(shownName)
                                           : ReadPasswordLine("no password was given on standard input");
    if (!typed) return typed.error();

    // Without the offending character in the message: it is part of the password.
    Result<std::string> bytes = Utf8ToCp437(*typed);
    if (!bytes) return Error{"the password holds a character that is not in code page 437 (the PC's set)"};
    NewPassword password{TakeSecret(*bytes)};
    const Result<SecretString> line = LineFor(password.bytes, "password");
    if (!line) return line.error();
    password.quotes = line->size() - password.bytes.size();
    return password;
}

// A failure of a change, which leaves the file as it was.
Error Unchanged(const Error& error) {
    return Error{error.message + "; nothing was changed", error.errnum};
}

// The file's accounts as a change sees them, read under the lock.
struct FileState {
    bool exists = false;
    std::vector<std::string> names; // each name once, in the order of the file
    bool hasName = false;
    size_t damaged = 0; // lines with something on them but no usable account
};

Result<FileState> ReadState(std::string_view name, bool warn = true) {
    FileState state;
    size_t number = 0;
    const Result<bool> read = ScanAccountFile(kPath, [&](const AccountLine& line) -> Status {
        ++number;
        if (line.damaged) {
            if (!line.overlong && line.text.empty()) return Ok();
            ++state.damaged;
            if (warn) {
                std::cerr << kProgram << "warning: line " << number << " of " << kPath
                          << " holds no usable account; it is kept as it is and admits nobody\n";
            }
            return Ok();
        }
        if (std::find(state.names.begin(), state.names.end(), line.name) == state.names.end())
            state.names.push_back(line.name);
        if (line.name == name) state.hasName = true;
        return Ok();
    });
    if (!read) return Unchanged(read.error());
    state.exists = *read;
    return state;
}

// Takes the lock of the file for one change, or says why not.
Result<AccountLock> Lock() {
    Result<AccountLock> lock = LockAccountFile(kPath);
    if (lock) return lock;
    if (lock.error().errnum == kLockBusy) {
        return Unchanged(Error{lock.error().message + " (for more than " +
                                   std::to_string(kLockWait.count() / 1000) + " seconds)",
                               lock.error().errnum});
    }
    return Unchanged(lock.error());
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT wait while the file is written, so that none can end the program
// between the making of the temporary file and its rename or removal; they act once it is done.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signalNumber);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~HoldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t before_{};
};

Status Rewrite(const std::function<LineChange(const AccountLine&)>& edit,
               const std::vector<std::string>& added, bool mustBeNew) {
    const Status written = [&] {
        const HoldSignals hold;
        return RewriteAccountFile(kPath, edit, added, mustBeNew);
    }();
    if (!written) return Unchanged(written.error());
    return Ok();
}

// How the user types a value that needs double quotes at the login line.
std::string QuoteAdvice(size_t quotes) {
    return quotes == 2 ? "in double quotes" : "after a double quote, with no closing one";
}

Status SetPassword(std::string_view nameUtf8) {
    const Result<NewName> name = NewAccountName(nameUtf8);
    if (!name) return name.error();
    if (!StartHashing()) return Error{"the password hashing library cannot start"};
    // A file that cannot be changed is said before the password is asked for.
    if (const Result<FileState> early = ReadState(name->bytes, false); !early) return early.error();

    Result<NewPassword> password = ReadNewPassword(EscapeControls(nameUtf8));
    if (!password) return password.error();
    const Result<std::string> hash = MakePasswordHash(password->bytes);
    if (!hash) return hash.error();
    // Not kept through the wait for the lock and the rewrite: the hash is all that is needed now.
    password->bytes.Wipe();
    const std::string line = MakeAccountLine(name->bytes, *hash).text;

    const Result<AccountLock> lock = Lock();
    if (!lock) return lock.error();
    const Result<FileState> state = ReadState(name->bytes);
    if (!state) return state.error();
    bool replaced = false;
    const Status written = Rewrite(
        [&](const AccountLine& account) {
            if (replaced || account.damaged || account.name != name->bytes) return LineChange{};
            replaced = true;
            return LineChange{LineChange::Kind::Replace, line};
        },
        state->hasName ? std::vector<std::string>{} : std::vector<std::string>{line}, !state->exists);
    if (!written) return written;
    std::cout << (state->hasName ? "Changed the password of " : "Added the account ")
              << EscapeControls(nameUtf8) << ".\n";
    if (name->line != name->bytes) {
        std::cout << "At the login, type the name as " << ShownName(name->line)
                  << " (with the double quotes).\n";
    }
    if (password->quotes > 0)
        std::cout << "At the login, type the password " << QuoteAdvice(password->quotes) << ".\n";
    return Ok();
}

Status DeleteAccount(std::string_view nameUtf8, bool force) {
    const Result<std::string> name = NameBytes(nameUtf8);
    if (!name) return name.error();
    const Result<AccountLock> lock = Lock();
    if (!lock) return lock.error();
    const Result<FileState> state = ReadState(*name);
    if (!state) return state.error();
    const std::string shown = EscapeControls(nameUtf8);
    if (!state->exists) return Error{kPath + " does not exist, so there is no account " + shown};
    if (!state->hasName) return Error{"there is no account " + shown};
    if (state->names.size() == 1) {
        if (!force) {
            return Error{shown + " is the last account: without it nobody can log in, and the next start of "
                                 "brenix enrols a new owner. Give --force to delete it all the same"};
        }
        // Removing the file would take the damaged lines with it, which every change keeps for repair.
        if (state->damaged > 0) {
            const bool one = state->damaged == 1;
            return Error{shown + " is the last account, and " + kPath + " also holds " +
                         std::to_string(state->damaged) + (one ? " damaged line" : " damaged lines") +
                         ", which removing the file would lose: remove " + (one ? "it" : "them") +
                         " or the file by hand; nothing was changed"};
        }
        if (::unlink(kPath.c_str()) != 0) return Unchanged(SystemError("cannot remove " + kPath, errno));
        std::cout << "Deleted the last account " << shown << " and removed " << kPath
                  << "; the next start of brenix enrols a new owner.\n";
        return Ok();
    }
    // Every line of the name goes, so that no older line of it can take over.
    const Status written = Rewrite(
        [&](const AccountLine& line) {
            return !line.damaged && line.name == *name ? LineChange{LineChange::Kind::Drop, {}}
                                                       : LineChange{};
        },
        {}, false);
    if (!written) return written;
    std::cout << "Deleted the account " << shown << ".\n";
    return Ok();
}

Status ListAccounts() {
    const Result<FileState> state = ReadState({});
    if (!state) return state.error();
    if (!state->exists) {
        std::cerr << kProgram << kPath << " does not exist yet; the next start of brenix enrols the owner\n";
        return Ok();
    }
    for (const std::string& name : state->names)
        std::cout << ShownName(name) << '\n';
    return Ok();
}

// What the command line asks for.
struct Options {
    bool help = false;
    bool remove = false;
    bool force = false;
    bool list = false;
    std::string_view name;
};

// The options of a command line, or an Error saying what is wrong with it (a usage error). Help stops
// the reading: what follows it is not looked at.
Result<Options> ParseArguments(const std::vector<std::string_view>& args) {
    Options options;
    std::vector<std::string_view> names;
    bool optionsEnd = false;
    for (const std::string_view arg : args) {
        if (!optionsEnd && (arg == "-h" || arg == "--help")) {
            options.help = true;
            return options;
        }
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "--delete") {
            options.remove = true;
        } else if (!optionsEnd && arg == "--force") {
            options.force = true;
        } else if (!optionsEnd && arg == "--list") {
            options.list = true;
        } else if (!optionsEnd && arg.size() > 1 && arg.front() == '-') {
            return Error{"unknown option " + EscapeControls(arg)};
        } else {
            names.push_back(arg);
        }
    }
    if (options.remove && options.list) return Error{"--delete and --list do not go together"};
    if (options.force && !options.remove) return Error{"--force goes with --delete only"};
    if (options.list) {
        if (!names.empty()) return Error{"--list takes no name"};
        return options;
    }
    if (names.size() != 1) return Error{names.empty() ? "no name given" : "give one name only"};
    options.name = names.front();
    return options;
}

int Run(const std::vector<std::string_view>& args) {
    const Result<Options> options = ParseArguments(args);
    if (!options) {
        std::cerr << kProgram << EscapeControls(options.error().message) << '\n' << kUsage;
        return 2;
    }
    if (options->help) {
        std::cout << kUsage << '\n' << kHelp;
        return 0;
    }
    const Status done = options->list     ? ListAccounts()
                        : options->remove ? DeleteAccount(options->name, options->force)
                                          : SetPassword(options->name);
    if (!done) {
        std::cerr << kProgram << EscapeControls(done.error().message) << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    try {
        return Run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::cerr << kProgram << "out of memory; nothing was changed\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << kProgram << brenix::EscapeControls(error.what()) << '\n';
        return 1;
    }
}
