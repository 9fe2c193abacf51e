// brenix-passwd: adds, changes, deletes and lists the accounts in "accounts.dat" of the current
// directory, the file the login window checks.
//
// Names and passwords are taken as UTF-8 and stored as the code page 437 bytes that the login line
// delivers, so only what can be typed there as it stands is taken.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/accounts.h"
#include "platform/cp437.h"
#include "platform/secret.h"

namespace {

using namespace brenix;
using platform::SecretString;

constexpr std::string_view kUsage = "usage: brenix-passwd NAME\n"
                                    "       brenix-passwd --delete NAME\n"
                                    "       brenix-passwd --list\n"
                                    "       brenix-passwd --help\n";

constexpr std::string_view kHelp =
    "Keeps the accounts of the login window in accounts.dat, in the current directory.\n"
    "\n"
    "  brenix-passwd NAME           add the account NAME, or change its password\n"
    "  brenix-passwd --delete NAME  delete the account NAME\n"
    "  brenix-passwd --list         list the names of the accounts, one a line\n"
    "  brenix-passwd -h, --help     show this help\n"
    "\n"
    "The password is read twice, without echo, from the terminal; where standard input is not a\n"
    "terminal, it is the first line read from it. Only a hash of it is stored (Argon2id).\n"
    "\n"
    "Names and passwords are taken in UTF-8 and must be typeable at the login line as they stand:\n"
    "characters of code page 437 only, at most 255 of them, no blank or tab at either end, no comma,\n"
    "no double quote and no control characters; a name holds no ':' either.\n"
    "\n"
    "Every change writes a new file beside the old one and renames it into place, so the file is never\n"
    "left half written. Lines that hold no usable account are kept as they are, and admit nobody.\n"
    "Where accounts.dat does not exist, the first name and password typed at the login window become\n"
    "the owner's account.\n"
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

// A longer line on standard input is not a password the login line could take anyway.
constexpr size_t kMaxInputLine = 4096;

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
        platform::AppendUtf8(out, static_cast<uint8_t>(ch));
    return out;
}

// Why the login line could not deliver this text as it stands, or nothing when it could.
std::optional<std::string> TypingProblem(std::string_view text, std::string_view what) {
    const std::string subject = "the " + std::string(what);
    if (text.empty()) return subject + " is empty";
    if (text.size() > kMaxAccountText)
        return subject + " is longer than the 255 characters the login line holds";
    if (text.front() == ' ' || text.front() == '\t')
        return subject + " begins with a blank, which the login line drops";
    if (text.back() == ' ' || text.back() == '\t')
        return subject + " ends with a blank, which the login line drops";
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 32 || code == 127)
            return subject + " holds a control character, which cannot be typed at the login";
    }
    if (text.find(',') != std::string_view::npos)
        return subject + " holds a comma, which the login line refuses";
    if (text.find('"') != std::string_view::npos)
        return subject + " holds a double quote, which the login line takes away";
    return std::nullopt;
}

// The code page 437 form of a name given on the command line.
std::string NameBytes(std::string_view utf8) {
    std::string bad;
    const auto bytes = platform::Utf8ToCp437(utf8, &bad);
    if (!bytes) {
        throw Failure("the name holds \"" + bad +
                      "\", which is not a character of code page 437 (the PC's set)");
    }
    return *bytes;
}

// A name for a new account: typeable at the login line, and able to hold an account.
std::string NewAccountName(std::string_view utf8) {
    std::string name = NameBytes(utf8);
    if (const auto problem = TypingProblem(name, "name")) throw Failure(*problem);
    if (name.find(':') != std::string::npos) {
        throw Failure("the name holds ':', which accounts.dat uses to part the name from the password hash");
    }
    return name;
}

// Reads one line (without its line end) from standard input. False at the end of the input with
// nothing read.
bool ReadInputLine(SecretString& line) {
    line.clear();
    bool any = false;
    char ch = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &ch, 1);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Failure(std::string("cannot read the password: ") + std::strerror(errno));
        }
        if (got == 0) break;
        any = true;
        if (ch == '\n') break;
        if (line.size() == kMaxInputLine) {
            line.Wipe();
            throw Failure("the password is longer than the 255 characters the login line holds");
        }
        line += ch;
    }
    ch = 0;
    return any;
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

// The password for an account, as code page 437 bytes the login line can deliver.
SecretString ReadNewPassword(std::string_view shownName) {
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

    // Without the message naming the offending character: it is part of the password.
    auto bytes = platform::Utf8ToCp437(first, nullptr);
    if (!bytes) throw Failure("the password holds a character that is not in code page 437 (the PC's set)");
    SecretString password = platform::TakeSecret(*bytes);
    if (const auto problem = TypingProblem(password, "password")) throw Failure(*problem);
    return password;
}

void ReportDamagedLines(const AccountFile& file) {
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const AccountLine& line = file.lines[i];
        if (line.damaged && !line.text.empty()) {
            std::cerr << kProgram << "warning: line " << i + 1 << " of " << kPath
                      << " holds no usable account; it is kept as it is and admits nobody\n";
        }
    }
}

// Reads the file; false when it does not exist yet.
bool ReadFile(AccountFile& file) {
    int error = 0;
    const AccountFileStatus status = ReadAccountFile(kPath, file, error);
    if (status == AccountFileStatus::Failed) {
        const std::string why =
            error == EISDIR || error == EINVAL ? "it is not a plain file" : std::strerror(error);
        throw Failure("cannot read " + kPath + ": " + why + "; nothing was changed");
    }
    if (status == AccountFileStatus::Missing) return false;
    ReportDamagedLines(file);
    return true;
}

void WriteFile(const AccountFile& file, bool isNew) {
    int error = 0;
    if (WriteAccountFile(kPath, file, isNew, error)) return;
    if (error == EEXIST) throw Failure(kPath + " was created by someone else meanwhile; nothing was changed");
    throw Failure("cannot write " + kPath + ": " + std::strerror(error) + "; nothing was changed");
}

int SetPassword(std::string_view nameUtf8) {
    const std::string name = NewAccountName(nameUtf8);
    AccountFile file;
    const bool exists = ReadFile(file);
    if (!StartHashing()) throw Failure("the password hashing library cannot start");

    const SecretString password = ReadNewPassword(nameUtf8);
    std::string hash;
    if (!MakePasswordHash(password, hash)) throw Failure("not enough memory to hash the password");

    AccountLine* account = FindAccount(file, name);
    const bool changing = account != nullptr;
    if (changing) {
        *account = MakeAccountLine(name, hash);
    } else {
        file.lines.push_back(MakeAccountLine(name, hash));
    }
    WriteFile(file, !exists);
    std::cout << (changing ? "Changed the password of " : "Added the account ") << nameUtf8 << ".\n";
    return 0;
}

int DeleteAccount(std::string_view nameUtf8) {
    const std::string name = NameBytes(nameUtf8);
    if (!IsAccountName(name))
        throw Failure("no account can have that name (empty, or with ':' or control characters)");
    AccountFile file;
    if (!ReadFile(file))
        throw Failure(kPath + " does not exist, so there is no account " + std::string(nameUtf8));
    if (FindAccount(file, name) == nullptr) throw Failure("there is no account " + std::string(nameUtf8));
    // Every line of the name goes, so that no older line of it can take over.
    std::erase_if(file.lines, [&](const AccountLine& line) { return !line.damaged && line.name == name; });
    WriteFile(file, false);
    std::cout << "Deleted the account " << nameUtf8 << ".\n";
    return 0;
}

int ListAccounts() {
    AccountFile file;
    if (!ReadFile(file)) {
        std::cerr << kProgram << kPath << " does not exist yet; the first login will create it\n";
        return 0;
    }
    std::set<std::string> shown;
    for (const AccountLine& line : file.lines) {
        if (!line.damaged && shown.insert(line.name).second) std::cout << ShownName(line.name) << '\n';
    }
    return 0;
}

int Run(const std::vector<std::string_view>& args) {
    std::vector<std::string_view> names;
    bool remove = false;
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
        } else if (!optionsEnd && arg == "--list") {
            list = true;
        } else if (!optionsEnd && arg.size() > 1 && arg.front() == '-') {
            throw UsageError("unknown option " + std::string(arg));
        } else {
            names.push_back(arg);
        }
    }
    if (remove && list) throw UsageError("--delete and --list do not go together");
    if (list) {
        if (!names.empty()) throw UsageError("--list takes no name");
        return ListAccounts();
    }
    if (names.size() != 1) throw UsageError(names.empty() ? "no name given" : "give one name only");
    return remove ? DeleteAccount(names.front()) : SetPassword(names.front());
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << kProgram << error.what() << '\n' << kUsage;
        return 2;
    } catch (const Failure& error) {
        std::cerr << kProgram << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << kProgram << error.what() << '\n';
        return 1;
    }
}
