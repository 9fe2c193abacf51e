// The page's program: the part its page names (hosts/web writes each page with its own), or the shell.
#include <cstdio>
#include <string_view>

#include "apps/web_pages.h"

int main(int argc, char** argv) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv is the C entry point's own
    const std::string_view part = argc > 1 ? argv[1] : "shell";
    if (part == "shell") return RunShellPage();
    if (part == "record") return RunRecordingPage();
    if (part == "player") return RunPlayerPage();
    std::fprintf(stderr,
                 "brenix: this page asks for \"%.*s\", which the program does not run: reload the "
                 "page, or open brenix.html\n",
                 static_cast<int>(part.size()), part.data());
    return 2;
}
