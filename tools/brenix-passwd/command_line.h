// brenix-passwd's command line: what it asks for, and its usage and help texts.
#pragma once

#include <span>
#include <string_view>

#include "base/result.h"

namespace brenix::passwd {

// What every message of the program to its user begins with.
constexpr std::string_view kProgram = "brenix-passwd: ";

extern const std::string_view kUsage;
extern const std::string_view kHelp;

enum class Command {
    Help,    // -h, --help
    Version, // --version
    Set,     // NAME: add the account, or change its password
    Delete,  // --delete NAME [--force]
    List,    // --list
};

struct Options {
    Command command = Command::Set;
    std::string_view name; // the NAME, as given (UTF-8)
    bool force = false;    // --force: --delete may delete the last account
};

// The options of the arguments after the program's name, or an Error saying what is wrong with them
// (a usage error). Help and the version end the reading: what follows them is not looked at.
Result<Options> ParseArguments(std::span<char* const> args);

} // namespace brenix::passwd
