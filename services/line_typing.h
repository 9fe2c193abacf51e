// Which values the console's line editor (ReadLine) can deliver, and the line that delivers one: for
// tools that store what a user will later type at the login line.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/secret.h"

namespace brenix {

// The line to type so that ReadLine delivers exactly `value`: the value as it stands, or in double
// quotes where it begins or ends with a blank or holds a comma. An Error, naming `what` ("the name"),
// says why no line can deliver it: a character no key enters, a length beyond the line's 255
// characters, or a value that needs quotes and holds a double quote. The line is held as a secret, as
// the value may be a password.
Result<platform::SecretString> LineTyping(std::string_view value, std::string_view what = "the value");

} // namespace brenix
