// Asking for a new password: twice, without echo, where standard input is a terminal; else the first
// line of standard input.
#pragma once

#include <string_view>

#include "base/result.h"
#include "base/secret.h"

namespace brenix::passwd {

// The password as typed (UTF-8, without its line end) for the account shown as `shownName`, or an
// Error: the two lines differ, the input ends first, or the terminal or the input fails. Nothing typed
// outlives the call but the password returned, and the terminal is as it was when the call returns or
// a signal ends the program during it.
Result<SecretString> ReadNewPassword(std::string_view shownName);

} // namespace brenix::passwd
