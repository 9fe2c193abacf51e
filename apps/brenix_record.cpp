// brenix-record: brenix in its window, writing what the user did as a replay script as it goes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/account_file.h"
#include "base/command_line.h"
#include "base/process_setup.h"
#include "base/version.h"
#include "hosts/window/window_host.h"
#include "script/recording_heading.h"
#include "script/script_recorder.h"
#include "shell/shell.h"

namespace {

using namespace brenix;

// Used in the messages, the version line and the script's heading, so that all of them give the
// same name.
constexpr std::string_view kName = "brenix-record";
constexpr int kExitBadUsage = 2;
// Takes the place of the program's exit code when the script is incomplete, even if the shell
// itself ended well.
constexpr int kExitRecordFailed = 4;

constexpr std::string_view kHelp = R"(Usage: brenix-record [--with-secrets] SCRIPT

Runs the Brenix shell in a window, in the current directory, exactly as brenix --here does (an empty
system2.qbf is made where there is none, and its labels are blank), and writes every
input the program takes to SCRIPT, a new file, as a replay script: the keys it reads as type and key
lines, the mouse as it reads it as mouse and polls lines, the time of day it reads as clock lines.
Each line is written as soon as it is finished, so a recording that is killed keeps what came before.
brenix-replay SCRIPT, run in a copy of the folder as it was when the recording began, shows the same
screens at the same reads.

Passwords are not recorded: each hidden line is written as a line of the same length, a * for each
character of the password, then Enter. To replay such a script where it logs in to an existing
account, give the account that password first (brenix-passwd NAME, typing as many *). The script's first lines say so, and from which folder state it
began (a first start, without accounts.dat, or an existing accounts.dat).

Options:
  --with-secrets   record the keys of hidden lines as typed: the script then holds the passwords in
                   the clear; keep it as safe as the passwords themselves
  --help           show this help and exit
  --version        show the version and exit

The window's own keys are those of brenix (see brenix --help): PrintScreen and Ctrl+Shift+S write
the screen as it shows, pointer included, to a new brenix-YYYYMMDD-HHMMSS.png in your pictures
folder; Ctrl+Shift+V and the middle button type the clipboard's text as keys (recorded as typed
keys, a hidden line's as *), Ctrl+Shift+C copies the screen's text; Ctrl+Shift with the arrows
and Space move the pointer and hold its left button (recorded as the mouse the program read).

Exit status: the program's exit code; 2 for bad usage or a SCRIPT that cannot be made (nothing is
run); 4 when the script could not be written to the end.
)";

// Hands back the exit status, so that main can report and return in one statement. It is also used
// when SCRIPT cannot be made, which the help counts as bad usage.
int BadUsage(const std::string& message) {
    std::cerr << kName << ": " << message << "\nTry '" << kName << " --help'.\n";
    return kExitBadUsage;
}

} // namespace

// Everything that can be refused is refused before the shell runs. After that the order matters:
// the script file, the recorder and its heading, the host with the recorder attached, the run, and
// then the same things undone in reverse, with the file closed last.
int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    bool withSecrets = false;
    std::string scriptPath;
    constexpr OptionSpec kOptions[] = {{"--with-secrets", false, 0}};
    const CommandLineRules rules{.options = kOptions, .valueAfterEquals = false};
    // The arguments are acted on one at a time, so the first help, version or wrong one decides,
    // and none of these ends leaves a script file behind.
    for (const Argument& argument : ReadCommandLine(ArgumentsOf(argc, argv), rules)) {
        switch (argument.kind) {
        case Argument::Kind::Help: std::cout << kHelp; return 0;
        case Argument::Kind::Version: std::cout << VersionLine(kName); return 0;
        case Argument::Kind::Option: withSecrets = true; break;
        case Argument::Kind::Operand:
            // An empty scriptPath stands for "none given yet". An empty operand therefore counts
            // as no SCRIPT and ends at the check after the loop.
            if (!scriptPath.empty()) {
                return BadUsage("only one SCRIPT can be given, not also '" + std::string(argument.text) +
                                "'");
            }
            scriptPath = std::string(argument.text);
            break;
        default: return BadUsage("unknown option '" + std::string(argument.text) + "'");
        }
    }
    if (scriptPath.empty()) return BadUsage("needs the SCRIPT file to write");

    // Looked up before the run, because the shell may enrol the first owner and so make the file;
    // asked afterwards, a first start would pass for a later one. symlink_status does not follow a
    // link, so even a link that leads nowhere counts as an existing account file.
    const bool firstStart = !std::filesystem::exists(std::filesystem::symlink_status(kAccountsFileName));
    // A new file only, never one that holds something already; readable by its owner alone, as even
    // without the passwords it holds the names typed.
    const int fd = ::open(scriptPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Kept at once, since building the message makes further calls that may change errno.
        const int error = errno;
        return BadUsage("cannot make " + scriptPath + ": " + std::strerror(error) +
                        (error == EEXIST ? " (give the name of a new file)" : ""));
    }

    // The recorder writes through fd but main still closes it, so the descriptor must stay open
    // until Finish has returned. Being declared before the host, the recorder also outlives it if
    // an exception unwinds main.
    auto recorder = std::make_unique<script::ScriptRecorder>(fd, withSecrets);
    std::string heading = script::RecordingHeading(kName, withSecrets, firstStart);
    heading.pop_back(); // the recorder ends each line itself
    // Written before the run, so that the heading stands above the first recorded input.
    recorder->WriteLine(std::move(heading));
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<window::WindowHost>();
    // A plain pointer that owns nothing, set before RunProgram so that the first input read is
    // recorded too.
    host->GetMachine().observer = recorder.get();
    const int code = RunProgram(*host);
    // Detached before Finish, so that nothing more can reach the recorder once it has ended the
    // script.
    host->GetMachine().observer = nullptr;
    recorder->Finish();
    host.reset();
    // The result of close counts as well: some file systems report a failed write only here, and
    // the script would then be incomplete although each write seemed to succeed.
    const bool closed = ::close(fd) == 0;
    if (recorder->WriteError() || !closed) {
        std::cerr << kName << ": cannot write " << scriptPath << ": "
                  << (recorder->WriteError() ? recorder->WriteError()->message : std::strerror(errno))
                  << '\n';
        return kExitRecordFailed;
    }
    return code;
}
