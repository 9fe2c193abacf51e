// What a typed line delivers: the rules the console's line editor (ReadLine) takes a line's value by,
// and the line that delivers a given value, for tools that store what a user will later type at the
// login line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"

namespace brenix {

// The longest line the editor holds.
constexpr size_t kMaxLineLength = 255;

// The Ctrl letters (key codes 1 to 26) that enter their own control character into the line.
bool IsEnteredControl(uint16_t key);

// The value of a typed line, or an Error saying why the line is to be typed again: a comma outside
// quotes, or anything but blanks after a closing quote.
Result<SecretString> LineValue(const SecretString& line);

// The line to type so that ReadLine delivers exactly `value`: the value as it stands, or in double
// quotes where it begins or ends with a blank or holds a comma. An Error, naming `what` ("the name"),
// says why no line can deliver it: a character no key enters, a length beyond the line's 255
// characters, or a value that needs quotes and holds a double quote. The line is held as a secret, as
// the value may be a password.
Result<SecretString> LineTyping(std::string_view value, std::string_view what = "the value");

} // namespace brenix
