// What brenix-passwd does: each command changes or reads the account file and says what it did on
// standard output, or returns the Error that says why it did nothing.
#pragma once

#include <string_view>

#include "base/result.h"

namespace brenix::passwd {

// Adds the account `nameUtf8`, or changes its password, asking for the password.
Status SetPassword(std::string_view nameUtf8);

// Deletes the account; the last one only with `force`, by removing the file.
Status DeleteAccount(std::string_view nameUtf8, bool force);

// Lists the names of the accounts, one a line.
Status ListAccounts();

} // namespace brenix::passwd
