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
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/accounts.h"
#include "base/cp437.h"
#include "base/escape_text.h"
#include "base/line_typing.h"
#include "base/process_setup.h"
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

// A failure with a message for the user: exit status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bad arguments: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

// The line that delivers this text at the login, or a Failure saying why no line does.
SecretString LineFor(std::string_view text, std::string_view what) {
    const std::string subject = "the " + std::string(what);
    if (text.empty()) throw Failure(subject + " is empty");
    Result<SecretString> line = LineTyping(text, subject);
    if (!line) throw Failure(line.error().message + ", so it cannot be typed at the login");
    return std::move(line.value());
}

// The name as the user gave it, safe to show on the terminal.
std::string Shown(std::string_view utf8) {
    return EscapeControls(utf8);
}

// The code page 437 form of a name given on the command line.
std::string NameBytes(std::string_view utf8) {
    Result<std::string> bytes = Utf8ToCp437(utf8);
    if (!bytes) throw Failure("the name cannot be typed at the login: " + bytes.error().message);
    return std::move(bytes).value();
}

// A name for a new account, and the line that types it at the login.
struct NewName {
    std::string bytes;
    std::string line;
};

NewName NewAccountName(std::string_view utf8) {
    NewName name;
    name.bytes = NameBytes(utf8);
    name.line = std::string(std::string_view(LineFor(name.bytes, "name")));
    return name;
}

// Reads one line (without its line end) from standard input. False at the end of the input with
// nothing read.
bool ReadInputLine(SecretString& line) {
    const Result<bool> read = brenix::passwd::ReadInputLine(STDIN_FILENO, line);
    if (!read) throw Failure(read.error().message);
    return *read;
}

// Reads the password twice from the terminal, with echo off. The line end the user types is still
// shown, so that the next prompt starts on a new line.
void ReadFromTerminal(std::string_view shownName, SecretString& first, SecretString& second) {
    termios quiet{};
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
        throw Failure(std::string("cannot set up the terminal: ") + std::strerror(errno));
    }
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
        throw Failure(std::string("cannot turn off the terminal's echo: ") + std::strerror(errno));
    }
    struct Restore {
        ~Restore() {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
            terminalChanged = 0;
        }
    } restore;

    std::cerr << "Password for " << shownName << ": " << std::flush;
    const bool gotFirst = ReadInputLine(first);
    if (!gotFirst) throw Failure("no password was given");
    std::cerr << "Retype the password: " << std::flush;
    if (!ReadInputLine(second)) throw Failure("no password was given");
}

// The password for an account, as code page 437 bytes the login line can deliver. `quoted` is the
// number of double quotes it is typed with at the login (0, 1 or 2).
SecretString ReadNewPassword(std::string_view shownName, size_t& quoted) {
    SecretString first;
    SecretString second;
    first.reserve(kMaxInputLine); // one block each for the whole line
    second.reserve(kMaxInputLine);
    if (::isatty(STDIN_FILENO)) {
        ReadFromTerminal(shownName, first, second);
        if (first != second) throw Failure("the two passwords differ");
    } else if (!ReadInputLine(first)) {
        throw Failure("no password was given on standard input");
    }

    // Without the offending character in the message: it is part of the password.
    Result<std::string> bytes = Utf8ToCp437(first);
    if (!bytes) throw Failure("the password holds a character that is not in code page 437 (the PC's set)");
    SecretString password = TakeSecret(*bytes);
    const SecretString line = LineFor(password, "password");
    quoted = line.size() - password.size();
    return password;
}

// The file's accounts as a change sees them, read under the lock.
struct FileState {
    bool exists = false;
    std::vector<std::string> names; // each name once, in the order of the file
    bool hasName = false;
    size_t damaged = 0; // lines with something on them but no usable account
};

FileState ReadState(std::string_view name, bool warn = true) {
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
    if (!read) throw Failure(read.error().message + "; nothing was changed");
    state.exists = *read;
    return state;
}

// Takes the lock of the file for one change, or says why not.
AccountLock Lock() {
    Result<AccountLock> lock = LockAccountFile(kPath);
    if (!lock && lock.error().errnum == kLockBusy) {
        throw Failure(lock.error().message + " (for more than " + std::to_string(kLockWait.count() / 1000) +
                      " seconds); nothing was changed");
    }
    if (!lock) throw Failure(lock.error().message + "; nothing was changed");
    return std::move(lock.value());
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

void Rewrite(const std::function<LineChange(const AccountLine&)>& edit, const std::vector<std::string>& added,
             bool mustBeNew) {
    Status written = [&] {
        const HoldSignals hold;
        return RewriteAccountFile(kPath, edit, added, mustBeNew);
    }();
    if (!written) throw Failure(written.error().message + "; nothing was changed");
}

// How the user types a value that needs double quotes at the login line.
std::string QuoteAdvice(size_t quotes) {
    return quotes == 2 ? "in double quotes" : "after a double quote, with no closing one";
}

int SetPassword(std::string_view nameUtf8) {
    const NewName name = NewAccountName(nameUtf8);
    if (!StartHashing()) throw Failure("the password hashing library cannot start");
    // A file that cannot be changed is said before the password is asked for.
    static_cast<void>(ReadState(name.bytes, false));

    size_t passwordQuotes = 0;
    SecretString password = ReadNewPassword(Shown(nameUtf8), passwordQuotes);
    const Result<std::string> hash = MakePasswordHash(password);
    if (!hash) throw Failure(hash.error().message);
    // Not kept through the wait for the lock and the rewrite: the hash is all that is needed now.
    password.Wipe();
    const std::string line = MakeAccountLine(name.bytes, *hash).text;

    const AccountLock lock = Lock();
    const FileState state = ReadState(name.bytes);
    bool replaced = false;
    Rewrite(
        [&](const AccountLine& account) {
            if (replaced || account.damaged || account.name != name.bytes) return LineChange{};
            replaced = true;
            return LineChange{LineChange::Kind::Replace, line};
        },
        state.hasName ? std::vector<std::string>{} : std::vector<std::string>{line}, !state.exists);
    std::cout << (state.hasName ? "Changed the password of " : "Added the account ") << Shown(nameUtf8)
              << ".\n";
    if (name.line != name.bytes) {
        std::cout << "At the login, type the name as " << ShownName(name.line)
                  << " (with the double quotes).\n";
    }
    if (passwordQuotes > 0)
        std::cout << "At the login, type the password " << QuoteAdvice(passwordQuotes) << ".\n";
    return 0;
}

int DeleteAccount(std::string_view nameUtf8, bool force) {
    const std::string name = NameBytes(nameUtf8);
    const AccountLock lock = Lock();
    const FileState state = ReadState(name);
    if (!state.exists) throw Failure(kPath + " does not exist, so there is no account " + Shown(nameUtf8));
    if (!state.hasName) throw Failure("there is no account " + Shown(nameUtf8));
    if (state.names.size() == 1) {
        if (!force) {
            throw Failure(Shown(nameUtf8) +
                          " is the last account: without it nobody can log in, and the next start of brenix "
                          "enrols a new owner. Give --force to delete it all the same");
        }
        // Removing the file would take the damaged lines with it, which every change keeps for repair.
        if (state.damaged > 0) {
            const bool one = state.damaged == 1;
            throw Failure(Shown(nameUtf8) + " is the last account, and " + kPath + " also holds " +
                          std::to_string(state.damaged) + (one ? " damaged line" : " damaged lines") +
                          ", which removing the file would lose: remove " + (one ? "it" : "them") +
                          " or the file by hand; nothing was changed");
        }
        if (::unlink(kPath.c_str()) != 0) {
            throw Failure(std::string("cannot remove ") + kPath + ": " + std::strerror(errno) +
                          "; nothing was changed");
        }
        std::cout << "Deleted the last account " << Shown(nameUtf8) << " and removed " << kPath
                  << "; the next start of brenix enrols a new owner.\n";
        return 0;
    }
    // Every line of the name goes, so that no older line of it can take over.
    Rewrite(
        [&](const AccountLine& line) {
            return !line.damaged && line.name == name ? LineChange{LineChange::Kind::Drop, {}} : LineChange{};
        },
        {}, false);
    std::cout << "Deleted the account " << Shown(nameUtf8) << ".\n";
    return 0;
}

int ListAccounts() {
    const FileState state = ReadState({});
    if (!state.exists) {
        std::cerr << kProgram << kPath << " does not exist yet; the next start of brenix enrols the owner\n";
        return 0;
    }
    for (const std::string& name : state.names)
        std::cout << ShownName(name) << '\n';
    return 0;
}

int Run(const std::vector<std::string_view>& args) {
    std::vector<std::string_view> names;
    bool remove = false;
    bool force = false;
    bool list = false;
    bool optionsEnd = false;
    for (const std::string_view arg : args) {
        if (!optionsEnd && (arg == "-h" || arg == "--help")) {
            std::cout << kUsage << '\n' << kHelp;
            return 0;
        }
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "--delete") {
            remove = true;
        } else if (!optionsEnd && arg == "--force") {
            force = true;
        } else if (!optionsEnd && arg == "--list") {
            list = true;
        } else if (!optionsEnd && arg.size() > 1 && arg.front() == '-') {
            throw UsageError("unknown option " + Shown(arg));
        } else {
            names.push_back(arg);
        }
    }
    if (remove && list) throw UsageError("--delete and --list do not go together");
    if (force && !remove) throw UsageError("--force goes with --delete only");
    if (list) {
        if (!names.empty()) throw UsageError("--list takes no name");
        return ListAccounts();
    }
    if (names.size() != 1) throw UsageError(names.empty() ? "no name given" : "give one name only");
    return remove ? DeleteAccount(names.front(), force) : SetPassword(names.front());
}

} // namespace

int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    try {
        return Run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << kProgram << EscapeControls(error.what()) << '\n' << kUsage;
        return 2;
    } catch (const Failure& error) {
        std::cerr << kProgram << EscapeControls(error.what()) << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << kProgram << "out of memory; nothing was changed\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << kProgram << EscapeControls(error.what()) << '\n';
        return 1;
    }
}
