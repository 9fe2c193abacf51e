#include "base/umask.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace brenix {

mode_t CurrentUmask() {
    using File = std::unique_ptr<FILE, decltype(&std::fclose)>;
    if (const File status(std::fopen("/proc/self/status", "re"), &std::fclose); status != nullptr) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status.get()) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        if (found) return static_cast<mode_t>(mask);
    }
    // Without /proc the mask can only be read by setting it: set it back at once.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

} // namespace brenix
