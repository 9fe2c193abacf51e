/*
 * Writes the opening comment of a recorded script and later tells from that comment how passwords
 * were recorded. The writer and both readers share the constants below, so changing their wording
 * also stops scripts that carry the old wording from being recognised. Both readers insist on the
 * first line's start before they look for their own mark.
 */
#include "script/recording_heading.h"

namespace brenix::script {
namespace {

constexpr std::string_view kFirstLineStart = "# Recorded by ";
constexpr std::string_view kWithSecrets = " --with-secrets";
constexpr std::string_view kMaskedLineStart = "# Passwords are not recorded:";

// The line at `at` without its line end (LF or CR LF), and `at` moved past it.
std::string_view NextLine(std::string_view text, size_t& at) {
    const size_t end = text.find('\n', at);
    std::string_view line =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Without a further line end, `at` becomes the text's size, which ends the caller's loop.
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

} // namespace

std::string RecordingHeading(std::string_view recorder, bool withSecrets, bool firstStart) {
    std::string text = std::string(kFirstLineStart) + std::string(recorder);
    // The mark has to stand directly before the comma that follows, because RecordedWithSecrets
    // looks for it at the end of what precedes the first comma.
    text += withSecrets ? kWithSecrets : "";
    text += firstStart ? ", from a first start: the folder had no accounts.dat.\n"
                       : ", from a folder with an existing accounts.dat.\n";
    text += "# Replay it with brenix-replay in a copy of the folder as it was then.\n";
    if (withSecrets) {
        text +=
            "# WARNING: the passwords typed are in this file in the clear. Keep it as safe as they are.\n";
    } else {
        text += std::string(kMaskedLineStart) +
                " each hidden line is a line of the same length, a * for each\n"
                "# character of the password, then Enter. Where the replay logs in to an existing account,\n"
                "# give it that password first: brenix-passwd NAME, typing as many *.\n";
    }
    return text;
}

bool RecordedWithMaskedPasswords(std::string_view script) {
    size_t at = 0;
    if (!NextLine(script, at).starts_with(kFirstLineStart)) return false;
    // The heading is the comment lines the script opens with.
    while (at < script.size()) {
        const std::string_view line = NextLine(script, at);
        // The first line that is not a comment, even an empty one, ends the heading, so the same
        // words in a later comment do not count.
        if (!line.starts_with('#')) return false;
        if (line.starts_with(kMaskedLineStart)) return true;
    }
    return false;
}

bool RecordedWithSecrets(std::string_view script) {
    size_t at = 0;
    const std::string_view first = NextLine(script, at);
    if (!first.starts_with(kFirstLineStart)) return false;
    // "# Recorded by RECORDER --with-secrets, from ...": the recorder's name holds no comma.
    const std::string_view recorder = first.substr(0, first.find(','));
    return recorder.ends_with(kWithSecrets);
}

} // namespace brenix::script
