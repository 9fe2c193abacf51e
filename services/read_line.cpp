// Placeholder until the line editor lands.
#include "services/console_internal.h"
#include "services/run_time.h"

namespace brenix {

std::string ReadLine(std::string_view prompt, bool hidden, CallSite) {
    (void)hidden;
    std::string p(prompt);
    p += "? ";
    WriteText(p, TextEnding::None);
    std::string line;
    for (;;) {
        const auto key = console::ReadKey();
        if (key == platform::keys::kEnter) break;
        if (key < 256) line += static_cast<char>(key);
    }
    console::LineEnd();
    return line;
}

}  // namespace brenix
