// The account records of the PC's owner(s): the file "accounts.dat" in the current directory, one
// account a line, "name:hash", the hash an Argon2id string. No password is ever kept in the clear.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/services.h"

namespace brenix {

// True when there is no "accounts.dat" yet: the PC's first start, at which the login screen enrols the
// owner (EnrolOwner) instead of checking a pair. A file that cannot be looked at ends the program
// through the run-time error report.
bool IsFirstStart(CallSite site = CallSite::current());

// What an enrolment did.
enum class Enrolment {
    Stored,         // the pair is the owner's account now
    Unusable,       // no account can have the name, or the password is empty
    AccountExists,  // an account file appeared meanwhile: then CheckLogin decides
    ChangeUnderWay, // another change of the accounts held the lock for too long: nothing was stored
    NotWritten,     // the file could not be written (a full disk, a folder or disk that takes no file):
                    // nothing was stored, and the failure has its words
};

// Stores the first account, as a new file: an existing account file is never replaced. Where the file
// or its lock cannot be written, nothing is stored (no file is left where there was none), the
// failure is said through WriteNote with the file's name, and `failure` gets its words for the
// screen: the system's ("No space left on device"), first letter capital, without a full stop.
Enrolment EnrolFirstOwner(std::string_view name, std::string_view password, std::string& failure,
                          CallSite site = CallSite::current());

// The notice of a store that failed for `failure` (EnrolFirstOwner's words): "No space left on device.
// Nothing stored.", in at most `width` characters; words too long for it are cut after a whole word,
// with "...".
std::string NothingStoredNotice(std::string_view failure, size_t width);

// EnrolFirstOwner, true when the pair was stored.
bool EnrolOwner(std::string_view name, std::string_view password, CallSite site = CallSite::current());

// Checks a name and password typed at login against "accounts.dat". True when the pair may log in; a
// missing file admits nobody. On success, a hash made at a lower cost than the one used now (or of
// another kind) is replaced by a fresh one, unless another change holds the lock at that moment: the
// login never waits for it, and a failure to replace does not stop the login (it is said through
// WriteNote, and the file stays as it was). A file that cannot be read ends the program through the
// run-time error report.
bool CheckLogin(std::string_view name, std::string_view password, CallSite site = CallSite::current());

// Says through WriteNote how many damaged lines "accounts.dat" holds, where it holds any, and how to
// see them. Once a run, as the login first looks at the file; a file that cannot be read is left to
// the login's own check.
void NoteDamagedAccounts();

} // namespace brenix
