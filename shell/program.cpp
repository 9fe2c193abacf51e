/*
 * Runs StartUp with the mouse code table on the given host.
 */
#include "mouse/mouse_code_table.h"
#include "services/run_time.h"
#include "shell/shell.h"

namespace brenix {

int RunProgram(machine::Host& host) {
    return RunWith(host, Program{StartUp, kMouseCodeTable});
}

} // namespace brenix
