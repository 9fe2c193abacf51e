/*
 * Turns the program's arguments into one Options value, or an Error for a usage mistake, and holds
 * the texts that explain them. A single pass over what ReadCommandLine yields gathers names and
 * flags, and the combinations are checked only after it. Options and names may therefore come in
 * any order, while help, the version and an unknown option end the pass at once. No account is
 * read or changed here.
 */
#include "tools/brenix-passwd/command_line.h"

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/escape_text.h"

namespace brenix::passwd {

const std::string_view kUsage = "usage: brenix-passwd NAME\n"
                                "       brenix-passwd --delete NAME [--force]\n"
                                "       brenix-passwd --list\n"
                                "       brenix-passwd --help\n"
                                "       brenix-passwd --version\n";

const std::string_view kHelp =
    "Keeps the accounts of the login window in accounts.dat, in the current directory.\n"
    "\n"
    "  brenix-passwd NAME           add the account NAME, or change its password\n"
    "  brenix-passwd --delete NAME  delete the account NAME; the last account only with --force,\n"
    "                               which removes accounts.dat, so that the next start of brenix\n"
    "                               enrols a new owner (not while the file holds damaged lines,\n"
    "                               which removing it would lose)\n"
    "  brenix-passwd --list         list the names of the accounts, one a line\n"
    "  brenix-passwd -h, --help     show this help\n"
    "  brenix-passwd --version      show the version\n"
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

Result<Options> ParseArguments(std::span<char* const> args) {
    // These ids tie the table to the Option case below. A row added without a test of its id there
    // would be accepted and then ignored.
    enum OptionId { kDelete, kForce, kList };
    constexpr OptionSpec kOptions[] = {
        {"--delete", false, kDelete}, {"--force", false, kForce}, {"--list", false, kList}};
    const CommandLineRules rules{.options = kOptions, .shortHelp = true, .valueAfterEquals = false};
    Options options;
    // Every name is kept, not just the last, so that the count can tell a missing name from a
    // surplus one.
    std::vector<std::string_view> names;
    bool remove = false;
    bool list = false;
    for (const Argument& argument : ReadCommandLine(args, rules)) {
        switch (argument.kind) {
        // Returning here skips the checks after the loop: "--delete --list --help" gives Help,
        // though that pair is otherwise refused.
        case Argument::Kind::Help: options.command = Command::Help; return options;
        case Argument::Kind::Version: options.command = Command::Version; return options;
        case Argument::Kind::Operand: names.push_back(argument.text); break;
        case Argument::Kind::Option:
            // Each argument carries one id, so the old value is kept with "or". A plain assignment
            // would let "--delete --force" clear remove at its second option.
            remove = remove || argument.id == kDelete;
            options.force = options.force || argument.id == kForce;
            list = list || argument.id == kList;
            break;
        default: return Error{"unknown option " + EscapeControls(argument.text)};
        }
    }
    if (remove && list) return Error{"--delete and --list do not go together"};
    // Past this check force implies remove, so only a Delete command can leave here with force
    // set.
    if (options.force && !remove) return Error{"--force goes with --delete only"};
    if (list) {
        if (!names.empty()) return Error{"--list takes no name"};
        options.command = Command::List;
        return options;
    }
    // "--delete" alone has no names and gives "no name given"; "ann bob" has two and gives "give
    // one name only".
    if (names.size() != 1) return Error{names.empty() ? "no name given" : "give one name only"};
    options.command = remove ? Command::Delete : Command::Set;
    // This is a view, not a copy, so the text behind it must outlive the Options. Its characters
    // and length are not checked here.
    options.name = names.front();
    return options;
}

} // namespace brenix::passwd
