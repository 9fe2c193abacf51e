#include "apps/run/script_run.h"

#include <algorithm>

#include "machine/screen_text.h"
#include "shell/shell.h"

namespace brenix::run {
namespace {

// The shell's refusal of a login, as it reads on the login window.
constexpr std::string_view kRefusal = "Access denied... Try again.";

// Whether the program was left at the login window with the refusal on show.
bool LeftAtARefusal(const machine::Display& display) {
    if (display.mode != machine::DisplayMode::Graphics) return false;
    const std::vector<std::string> rows = machine::ReadScreenText(display);
    return std::any_of(rows.begin(), rows.end(),
                       [](const std::string& row) { return row.find(kRefusal) != std::string::npos; });
}

} // namespace

int RunScript(replay::ReplayHost& host, std::string_view name, std::string& trouble, bool maskedPasswords) {
    try {
        const int status = RunProgram(host);
        if (const int unused = host.FinishScript()) {
            trouble += std::string(name) + ": the program ended before line " + std::to_string(unused) +
                       "; the rest of the script was not used\n";
        }
        return status;
    } catch (const replay::OutputFailure& failure) {
        trouble += std::string(name) + ": " + failure.what() + "\n";
        return kExitOutputFailed;
    } catch (const machine::HostStop& stop) {
        trouble += std::string(name) + ": " + stop.what() + "\n";
        // A login the recording made with the real password is refused with the stand-ins: say why, and
        // how to replay it.
        if (maskedPasswords && host.ScriptRanOut() && LeftAtARefusal(host.GetMachine().display)) {
            trouble += std::string(name) + ": " + std::string(kMaskedLoginRefused) + "\n";
        }
        return kExitScriptRanOut;
    }
}

} // namespace brenix::run
