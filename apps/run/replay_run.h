// One replay from start to end: the program run on the replay host in the current directory, and
// what the replay leaves behind (the text screen, the last frame, the exit status). It lives with the
// programs, as it is where the shell and the host meet.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/run/script_run.h"
#include "base/secret.h"
#include "hosts/replay/replay_host.h"

namespace brenix::run {

struct ReplayRequest {
    script::Script script;
    replay::ReplayOptions options;
    std::string lastFramePath;               // where the last graphics frame goes; empty for nowhere
    std::string moviePath;                   // where the film of the run goes, with options.movieStepMs
    std::string_view name = "brenix-replay"; // for messages
    bool maskedPasswords = false;            // the script is a recording with its passwords as *
};

// Reads the script at `path`, or standard input for "-", and parses it, naming it `scriptName` in its
// messages. Its type lines may hold passwords: the text is read straight into storage that is wiped
// as it is given back, and it goes once parsed. The error reads "cannot read PATH: why", or the
// parser's. Where `maskedPasswords` is given, it tells whether the script's heading says that it is a
// recording with its passwords written as lines of *.
Result<script::Script> LoadScript(const std::string& path, std::string_view scriptName,
                                  bool* maskedPasswords = nullptr);

// The text of the script at `path` (or standard input for "-"), read and checked as LoadScript reads
// and checks it, with the same errors.
Result<SecretString> LoadScriptText(const std::string& path, std::string_view scriptName);

// Runs the program on the script, which it moves into the host, writes the rows of the text-mode
// screen the run leaves behind to `out` and any trouble to `err`, and returns the exit status.
int RunReplay(ReplayRequest&& request, std::ostream& out, std::ostream& err);

// The rows of the text-mode screen as UTF-8, trailing blanks and trailing blank rows cut.
std::vector<std::string> TextModeRows(const machine::Display& display);

} // namespace brenix::run
