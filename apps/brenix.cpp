// brenix: the shell as a user runs it, in the current directory. Until it has a window of its own it
// runs on the headless host with no input and prints the text screen it leaves behind.
#include <iostream>
#include <string_view>

#include "hosts/replay/replay_run.h"

int main(int argc, char** argv) {
    using namespace brenix;
    if (argc > 1) {
        if (std::string_view(argv[1]) == "--help" && argc == 2) {
            std::cout << "Usage: brenix\n\n"
                         "Runs the Brenix shell in the current directory, where it reads its label font\n"
                         "system2.qbf (an empty one is created when there is none). It takes no arguments.\n";
            return 0;
        }
        std::cerr << "brenix: takes no arguments\nTry 'brenix --help'.\n";
        return replay::kExitBadUsage;
    }
    replay::ReplayRequest request;
    request.name = "brenix";
    return replay::RunReplay(request, std::cout, std::cerr);
}
