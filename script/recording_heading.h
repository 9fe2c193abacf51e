// The opening comment of a recorded script: who recorded it, from which folder state, and what a
// replay needs. brenix-record and the page write the same one.
#pragma once

#include <string>
#include <string_view>

namespace brenix::script {

// `recorder` names what made the recording ("brenix-record"); `firstStart`: the folder had no
// accounts.dat. The text ends with a line end.
std::string RecordingHeading(std::string_view recorder, bool withSecrets, bool firstStart);

// Whether `script` opens with the heading of a recording whose passwords were written as lines of *
// (recorded without --with-secrets). A script without such a heading is taken as typed as it is.
bool RecordedWithMaskedPasswords(std::string_view script);

// Whether `script` opens with the heading of a recording made with --with-secrets, which holds the
// passwords typed in the clear.
bool RecordedWithSecrets(std::string_view script);

} // namespace brenix::script
