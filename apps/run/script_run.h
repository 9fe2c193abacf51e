// The program run on the replay host to the end of its script, and the exit status that says how it
// ended: brenix-replay and the page's player both run a script so.
#pragma once

#include <string>
#include <string_view>

#include "hosts/replay/replay_host.h"

namespace brenix::run {

// Exit statuses of a replay besides the program's own exit code.
constexpr int kExitBadUsage = 2;     // a bad option or script line: nothing was run
constexpr int kExitScriptRanOut = 3; // the program still waited for input at the end of the script
constexpr int kExitOutputFailed = 4; // a frame or text file could not be written

// What a replay of a recording with masked passwords adds where it ran out at a refused login.
constexpr std::string_view kMaskedLoginRefused =
    "the login was refused, and this recording has its passwords masked: each is a line of * in the "
    "script. To replay it, give the account those * as its password first (brenix-passwd NAME, typing "
    "as many * as the password has characters), or record it again with brenix-record --with-secrets";

// Runs the program on `host`, then the script's lines that follow its end, and returns the exit status;
// what went wrong is added to `trouble`, a line each, starting with `name`. `maskedPasswords`: the
// script is a recording whose passwords were written as lines of *.
int RunScript(replay::ReplayHost& host, std::string_view name, std::string& trouble,
              bool maskedPasswords = false);

} // namespace brenix::run
