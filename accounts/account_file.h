// The file of account records, as the login check and brenix-passwd share it: one account a line
// (accounts/account_line.h).
//
// The file is read one line at a time and never held whole: a line longer than any account line is a
// damaged line whose bytes are passed on, not kept, so a huge file costs time, not memory.
//
// Every change reads, changes and replaces the file while holding its lock (LockAccountFile), so that
// changes made at the same time never lose one another.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_line.h"
#include "base/file_lock.h"
#include "base/result.h"

namespace brenix {

// The file is looked for in the current directory.
constexpr std::string_view kAccountsFileName = "accounts.dat";

// Calls `visit` with each line of the file in order; a visit that fails ends the reading with its
// error. False when the file does not exist. A file that is not a regular file (a folder, a pipe, a
// device, a link to nothing) is refused without waiting on it.
Result<bool> ScanAccountFile(const std::string& path, const std::function<Status(const AccountLine&)>& visit);

// The first line that is not damaged and holds the name, or nothing (also when there is no file).
Result<std::optional<AccountLine>> FindAccountLine(const std::string& path, std::string_view name);

// A line with something on it that holds no usable account: what the user is told of. A blank line
// (nothing, or a lone CR) is none.
bool IsDamagedLine(const AccountLine& line);

// How many damaged lines the file holds; 0 where there is no file.
Result<size_t> CountDamagedLines(const std::string& path);

// What a rewrite does with one line.
struct LineChange {
    enum class Kind { Keep, Drop, Replace };
    Kind kind = Kind::Keep;
    std::string text; // the new line, for Replace
};

// Replaces the file with its lines as `edit` changes them (an overlong line is always kept), followed
// by `added` (lines without their line ends), by way of a new file beside it that is renamed into
// place (base/atomic_file). A replaced line keeps the CR it ended in. An existing file keeps its
// mode; a new one is made 0600, and with `mustBeNew` an existing file is never replaced. On failure the
// file is as it was. Call it only while holding the lock.
Status RewriteAccountFile(const std::string& path, const std::function<LineChange(const AccountLine&)>& edit,
                          const std::vector<std::string>& added, bool mustBeNew = false);

// The lock of one account file, held while the object lives.
using AccountLock = FileLock;

// How long a change waits for another one to end before it gives up.
constexpr std::chrono::milliseconds kLockWait{5000};

// Takes the lock of `path` (LockForChange: the file `path` + ".lock" beside it), waiting up to `wait`
// for a change under way to end; fails with kLockBusy when it does not. With the lock held, temporary
// files that a killed change left behind are removed.
Result<AccountLock> LockAccountFile(const std::string& path, std::chrono::milliseconds wait = kLockWait);

} // namespace brenix
