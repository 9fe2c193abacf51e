// The account records of the PC's owner(s): the file "accounts.dat" in the current directory, one
// account a line, "name:hash", the hash an Argon2id string. No password is ever kept in the clear.
#pragma once

#include <string>
#include <string_view>

#include "services/services.h"

namespace brenix {

// Checks a name and password typed at login against "accounts.dat". Where the file does not exist,
// the first valid pair is enrolled as the owner's account and accepted. True when the pair may log in.
// A file that cannot be read ends the program through the run-time error report.
bool CheckLogin(std::string_view name, std::string_view password, CallSite site = CallSite::current());

// Overwrites the whole buffer of a name or password (in a way the compiler keeps) and empties it.
void WipeSecret(std::string& secret);

// A name or password held for the length of a scope, wiped when the scope is left by any way,
// the program's end included.
struct Secret {
    std::string text;
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { WipeSecret(text); }
};

} // namespace brenix
