// Names and passwords as the login line delivers them: given in UTF-8, kept as the code page 437
// bytes a typed line delivers, and typed there as the line that delivers them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"

namespace brenix::passwd {

// The code page 437 form of a name given on the command line, or an Error saying why it has none.
Result<std::string> NameBytes(std::string_view utf8);

// A name for a new account, and the line that types it at the login.
struct NewName {
    std::string bytes;
    std::string line;
};

// The name, or an Error saying why no line at the login delivers it.
Result<NewName> NewAccountName(std::string_view utf8);

// A new password as the account keeps it: the code page 437 bytes the login line delivers, and the
// number of double quotes it is typed with there (0, 1 or 2).
struct NewPassword {
    SecretString bytes;
    size_t quotes = 0;
};

// The password as typed (UTF-8), or an Error, which never shows the password's characters, saying why
// no line at the login delivers it.
Result<NewPassword> LoginPassword(const SecretString& typed);

// How the user types a value that needs `quotes` double quotes (1 or 2) at the login line.
std::string QuoteAdvice(size_t quotes);

} // namespace brenix::passwd
