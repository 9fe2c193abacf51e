/*
 * Turns a run into one exit status, catching the exceptions that cut it short.
 */
#include "apps/script_run.h"

#include "shell/shell.h"

namespace brenix::replay {

int RunScript(ReplayHost& host, std::string_view name, std::string& trouble) {
    try {
        const int status = RunProgram(host);
        // Zero means no line was left over. Unused lines are reported, yet the program's own
        // status stands. FinishScript is inside the try, so its exceptions become statuses too.
        if (const int unused = host.FinishScript()) {
            trouble += std::string(name) + ": the program ended before line " + std::to_string(unused) +
                       "; the rest of the script was not used\n";
        }
        return status;
    } catch (const OutputFailure& failure) {
        trouble += std::string(name) + ": " + failure.what() + "\n";
        return kExitOutputFailed;
    } catch (const machine::HostStop& stop) {
        trouble += std::string(name) + ": " + stop.what() + "\n";
        return kExitScriptRanOut;
    }
}

} // namespace brenix::replay
