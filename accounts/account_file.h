// The file of account records, as the login check and brenix-passwd share it: one account a line,
// "name:hash", the hash an Argon2id string (the name runs to the last ':', as no hash holds one). Lines
// that do not hold a usable account are kept exactly as they stand, so that a rewrite never loses what
// a person may still want to repair by hand.
//
// The file is read one line at a time and never held whole: a line longer than any account line is a
// damaged line whose bytes are passed on, not kept, so a huge file costs time, not memory.
//
// Every change reads, changes and replaces the file while holding its lock (LockAccountFile), so that
// changes made at the same time never lose one another.
#pragma once

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace brenix {

// The file is looked for in the current directory.
constexpr std::string_view kAccountsFileName = "accounts.dat";

// The login line holds at most this many characters, so no longer name or password can be typed.
constexpr size_t kMaxAccountText = 255;

// The longest line an account can have: the longest name, ':' and the longest hash string.
constexpr size_t kMaxAccountLine = kMaxAccountText + 1 + 127;

// One line of the file, without its line end. A CR before the line end (a file edited where lines end
// in CR LF) is kept in `text` but is no part of the account.
struct AccountLine {
    std::string text;      // the bytes as they stand in the file; empty for an overlong line
    bool damaged = false;  // no ':', a name that is not allowed, or a hash that does not parse
    bool overlong = false; // longer than kMaxAccountLine: damaged, and its bytes are not held
    std::string name;      // set only for a line that is not damaged
    std::string hash;
};

// A name can hold an account when it is not empty and the login line can deliver it (LineTyping).
bool IsAccountName(std::string_view name);

AccountLine ParseAccountLine(std::string_view text);
AccountLine MakeAccountLine(std::string_view name, std::string_view hash);

// Calls `visit` with each line of the file in order; a visit that fails ends the reading with its
// error. False when the file does not exist. A file that is not a regular file (a folder, a pipe, a
// device, a link to nothing) is refused without waiting on it.
Result<bool> ScanAccountFile(const std::string& path, const std::function<Status(const AccountLine&)>& visit);

// The first line that is not damaged and holds the name, or nothing (also when there is no file).
Result<std::optional<AccountLine>> FindAccountLine(const std::string& path, std::string_view name);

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

// The lock of one account file: held while the object lives, released when it goes (or when the
// process ends, however it ends).
class AccountLock {
public:
    AccountLock() = default;
    explicit AccountLock(int fd) : fd_(fd) {}
    AccountLock(AccountLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    AccountLock& operator=(AccountLock&& other) noexcept;
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;
    ~AccountLock();

private:
    int fd_ = -1;
};

// How long a change waits for another one to end before it gives up.
constexpr std::chrono::milliseconds kLockWait{5000};

// Takes the lock of `path`: an advisory lock on the file `path` + ".lock" beside it (made 0600, never
// a symbolic link, never removed), waiting up to `wait` for a change under way to end. With the lock
// held, temporary files that a killed change left behind are removed. Fails when another change still
// holds the lock after `wait`, saying so.
Result<AccountLock> LockAccountFile(const std::string& path, std::chrono::milliseconds wait = kLockWait);

// The errnum of the failure of LockAccountFile when another change holds the lock.
constexpr int kLockBusy = EWOULDBLOCK;

// Password hashing (Argon2id at interactive limits). False from StartHashing when the library cannot
// start; false from MakePasswordHash when there is no memory for it.
bool StartHashing();
bool MakePasswordHash(std::string_view password, std::string& hash);
bool VerifyPasswordHash(const std::string& hash, std::string_view password);
// True for a hash made at another cost than the one used now, lower or higher, or of another kind
// (Argon2i): a login brings it to today's, so that every account's check costs the same in the end.
bool NeedsNewHash(const std::string& hash);
// Makes, once per process, a hash that no typed password matches, at today's cost, and notes how long
// that took: as long as a check against a hash at today's cost. Doing it before any check, known name
// or not, keeps its cost out of what the time of a refusal tells.
bool PrepareDummyHash();
// Spends the time of one verification against that hash, so that a name without an account takes as
// long to turn down as one with an account.
void SpendVerifyTime(std::string_view password);
// Waits until a check begun at `start` has lasted as long as the making of that hash, so that a check
// against a hash cheaper than today's ends no sooner than one at today's cost.
void SpendRestOfVerifyTime(std::chrono::steady_clock::time_point start);

} // namespace brenix
