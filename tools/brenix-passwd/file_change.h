// The account file as brenix-passwd changes it: its accounts as a change sees them, the lock, and the
// rewrite. Every failure of a change leaves the file as it was and says so.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_file.h"
#include "base/result.h"

namespace brenix::passwd {

// The file the commands change: accounts.dat in the current directory.
inline const std::string kAccountsPath(kAccountsFileName);

// `error` as the failure of a change, which leaves the file as it was.
Error Unchanged(const Error& error);

// The file's accounts as a change sees them, read under the lock.
struct FileState {
    bool exists = false;
    std::vector<std::string> names; // each name once, in the order of the file
    bool hasName = false;
    size_t damaged = 0; // lines with something on them but no usable account
};

// Reads the file; `hasName` says whether it holds an account `name`. With `warn`, each damaged line
// is named on standard error as it is met.
Result<FileState> ReadState(std::string_view name, bool warn = true);

// Takes the lock of the file for one change, or says why not.
Result<AccountLock> Lock();

// RewriteAccountFile of the file, with the signals that end a program held until it is done.
Status Rewrite(const std::function<LineChange(const AccountLine&)>& edit,
               const std::vector<std::string>& added, bool mustBeNew);

} // namespace brenix::passwd
