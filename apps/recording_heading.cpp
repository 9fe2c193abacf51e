/*
 * Assembles the heading from '#' lines in one string; the two flags alone pick the variable parts,
 * and nothing is looked up here.
 */
#include "apps/recording_heading.h"

namespace brenix::record {

std::string RecordingHeading(std::string_view recorder, bool withSecrets, bool firstStart) {
    std::string text = "# Recorded by " + std::string(recorder);
    // The option joins the first line, as in "# Recorded by brenix-record --with-secrets, from a
    // first start: ...".
    text += withSecrets ? " --with-secrets" : "";
    text += firstStart ? ", from a first start: the folder had no accounts.dat.\n"
                       : ", from a folder with an existing accounts.dat.\n";
    text += "# Replay it with brenix-replay in a copy of the folder as it was then.\n";
    if (withSecrets) {
        text +=
            "# WARNING: the passwords typed are in this file in the clear. Keep it as safe as they are.\n";
    } else {
        text += "# Passwords are not recorded: each hidden line is a line of the same length, a * for each\n"
                "# character of the password, then Enter. Where the replay logs in to an existing account,\n"
                "# give it that password first: brenix-passwd NAME, typing as many *.\n";
    }
    // Both branches end in a line end; the recording page removes exactly that last character.
    return text;
}

} // namespace brenix::record
