// brenix: the shell as a user runs it, in a desktop window, in the current directory.
#include <iostream>
#include <memory>
#include <span>
#include <string_view>

#include "base/process_setup.h"
#include "base/version.h"
#include "hosts/window/window_host.h"
#include "shell/shell.h"

namespace {

// Returned for a command line that is refused, before a host is made, so the shell has not run
// when a caller sees this status from main's own check.
constexpr int kExitBadUsage = 2;

} // namespace

// With no argument the shell runs in its window. With one or more, main prints or refuses and
// returns before the window host is made, so --help and --version start no shell.
int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    const std::span<char*> args(argv, static_cast<size_t>(argc));
    if (argc > 1) {
        // The string_view makes this a comparison of characters; two char pointers would compare
        // as addresses. An exact count is asked for, so "brenix --version x" (argc 3) falls
        // through to the refusal below.
        if (std::string_view(args[1]) == "--version" && argc == 2) {
            std::cout << brenix::VersionLine("brenix");
            return 0;
        }
        if (std::string_view(args[1]) == "--help" && argc == 2) {
            std::cout << "Usage: brenix\n\n"
                         "Runs the Brenix shell in a window, in the current directory, where it reads its\n"
                         "label font system2.qbf (an empty one is created when there is none) and its\n"
                         "accounts. It takes no arguments but --help and --version, which shows its\n"
                         "version. Alt+Enter switches full screen on and off; closing the window,\n"
                         "Ctrl+C in the terminal or SIGTERM ends it.\n\n"
                         "The window keeps these keys for itself; the program never sees them:\n"
                         "  PrintScreen, Ctrl+Shift+S\n"
                         "      write the window's picture, pointer included, to a new\n"
                         "      brenix-YYYYMMDD-HHMMSS.png (-2, -3 ... added where the name is taken) in\n"
                         "      your pictures folder: the one xdg-user-dir names, else ~/Pictures, else\n"
                         "      the current directory. The title shows its path for a few seconds.\n"
                         "      Ctrl+Shift+S is for desktops that take PrintScreen for their own\n"
                         "      screenshot tool, and leaves the PC's keys to the program: Ctrl+S\n"
                         "      stays on Ctrl+S, and F12 is the program's.\n"
                         "  Ctrl+Shift+V, the middle mouse button\n"
                         "      type the clipboard's text (the middle button: the selection) as keys,\n"
                         "      a line end as Enter, into whatever reads the keyboard, a password\n"
                         "      line too. A line longer than the 255 characters a line holds is cut.\n"
                         "  Ctrl+Shift+C\n"
                         "      copy the screen's text onto the clipboard.\n";
            return 0;
        }
        // Reached by an unknown word and by --help or --version with anything after it. The
        // message goes to standard error, which leaves standard output empty for a caller that
        // reads it.
        std::cerr << "brenix: takes no arguments\nTry 'brenix --help'.\n";
        return kExitBadUsage;
    }
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<brenix::window::WindowHost>();
    // The shell only borrows the host. The unique_ptr still owns it and destroys it after the
    // result is known, and that result becomes the process's exit status unchanged.
    return brenix::RunProgram(*host);
}
