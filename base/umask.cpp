#include "base/umask.h"

#include <cstdio>
#include <sys/stat.h>

namespace brenix {

mode_t CurrentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    // Without /proc the mask can only be read by setting it: set it back at once.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

} // namespace brenix
