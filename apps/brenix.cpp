// brenix: the shell as a user runs it, in a desktop window, in the current directory.
#include <iostream>
#include <memory>
#include <span>
#include <string_view>

#include "base/process_setup.h"
#include "hosts/window/window_host.h"
#include "shell/shell.h"

namespace {

constexpr int kExitBadUsage = 2;

} // namespace

int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    const std::span<char*> args(argv, static_cast<size_t>(argc));
    if (argc > 1) {
        if (std::string_view(args[1]) == "--help" && argc == 2) {
            std::cout << "Usage: brenix\n\n"
                         "Runs the Brenix shell in a window, in the current directory, where it reads its\n"
                         "label font system2.qbf (an empty one is created when there is none) and its\n"
                         "accounts. It takes no arguments. Alt+Enter switches full screen on and off;\n"
                         "closing the window, Ctrl+C in the terminal or SIGTERM ends it.\n"
                         "PrintScreen writes the window's picture, pointer included, to the next free\n"
                         "brenix-NNNN.png in the current directory; the program never sees the key.\n";
            return 0;
        }
        std::cerr << "brenix: takes no arguments\nTry 'brenix --help'.\n";
        return kExitBadUsage;
    }
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<brenix::window::WindowHost>();
    return brenix::RunProgram(*host);
}
