// brenix-passwd: adds, changes, deletes and lists the accounts in "accounts.dat" of the current
// directory, the file the login window checks.
//
// Names and passwords are taken as UTF-8 and stored as the code page 437 bytes that the login line
// delivers, so only what some typed line there delivers is taken.
#include <exception>
#include <iostream>
#include <new>

#include "base/command_line.h"
#include "base/escape_text.h"
#include "base/process_setup.h"
#include "base/version.h"
#include "tools/brenix-passwd/command_line.h"
#include "tools/brenix-passwd/commands.h"

namespace brenix::passwd {
namespace {

// The exit status: 0 when the command did its work, 1 when it failed (and changed nothing), 2 for bad
// arguments, each failure said on standard error.
int Run(int argc, char** argv) {
    const Result<Options> options = ParseArguments(ArgumentsOf(argc, argv));
    if (!options) {
        std::cerr << kProgram << EscapeControls(options.error().message) << '\n' << kUsage;
        return 2;
    }
    if (options->command == Command::Help) {
        std::cout << kUsage << '\n' << kHelp;
        return 0;
    }
    if (options->command == Command::Version) {
        std::cout << VersionLine("brenix-passwd");
        return 0;
    }
    const Status done = options->command == Command::List     ? ListAccounts()
                        : options->command == Command::Delete ? DeleteAccount(options->name, options->force)
                                                              : SetPassword(options->name);
    if (!done) {
        std::cerr << kProgram << EscapeControls(done.error().message) << '\n';
        return 1;
    }
    return 0;
}

} // namespace
} // namespace brenix::passwd

int main(int argc, char** argv) {
    using brenix::passwd::kProgram;
    brenix::IgnoreFileSizeSignal();
    try {
        return brenix::passwd::Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << kProgram << "out of memory; nothing was changed\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << kProgram << brenix::EscapeControls(error.what()) << '\n';
        return 1;
    }
}
