/*
 * Ignores SIGXFSZ for the whole process; the setting also survives an exec.
 */
#include "base/process_setup.h"

#include <csignal>

namespace brenix {

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace brenix
