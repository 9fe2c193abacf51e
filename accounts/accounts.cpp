#include "accounts/accounts.h"

#include <sodium.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "accounts/account_file.h"

namespace brenix {
namespace {

RunError FileError(int error) {
    return error == EACCES || error == EPERM ? RunError::PermissionDenied : RunError::PathFileAccessError;
}

const std::string& AccountsPath() {
    static const std::string path(kAccountsFileName);
    return path;
}

// A failed write in the words the screen shows: the system's, where the error is a failed call's
// ("cannot write accounts.dat: No space left on device"), otherwise words of our own (a lock file that
// is a link or a folder, which the note names).
std::string FailureWords(const Error& error) {
    std::string words = "Cannot write the file";
    if (error.errnum > 0) {
        const std::string system = std::strerror(error.errnum);
        if (error.message.ends_with(": " + system)) words = system;
    }
    words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
    return words;
}

// What a note of a failed hash upgrade adds to the failure.
constexpr const char* kHashKept = "; the password's hash stays at its old cost until a later login";

// Replaces the hash of an account that has just logged in by one at the cost used now, unless the
// line has changed meanwhile. The lock is taken first and without a wait, so that a change under way
// costs the login nothing. Whatever fails here, the login goes on: the next one tries again.
void UpgradeHash(std::string_view name, const std::string& oldHash, std::string_view password) {
    try {
        const Result<AccountLock> lock = LockAccountFile(AccountsPath(), std::chrono::milliseconds(0));
        if (!lock) {
            if (lock.error().errnum != kLockBusy) WriteNote(lock.error().message + kHashKept);
            return;
        }
        const Result<std::string> fresh = MakePasswordHash(password);
        if (!fresh) return;
        const Result<std::optional<AccountLine>> now = FindAccountLine(AccountsPath(), name);
        if (!now || !now->has_value() || (*now)->hash != oldHash) return;
        bool replaced = false;
        const Status rewritten = RewriteAccountFile(
            AccountsPath(),
            [&](const AccountLine& line) {
                if (replaced || line.damaged || line.name != name) return LineChange{};
                replaced = true;
                return LineChange{LineChange::Kind::Replace, MakeAccountLine(name, *fresh).text};
            },
            {});
        if (rewritten) {
            FilesChanged();
        } else {
            WriteNote(rewritten.error().message + kHashKept);
        }
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

bool IsFirstStart(CallSite site) {
    // Another tab of the page may have stored the file, or removed it, meanwhile.
    SeeStoredFile(AccountsPath());
    struct stat info {};
    if (::lstat(AccountsPath().c_str(), &info) == 0) return false;
    if (errno != ENOENT) RaiseError(FileError(errno), site);
    return true;
}

Enrolment EnrolFirstOwner(std::string_view name, std::string_view password, std::string& failure,
                          CallSite site) {
    // Nothing is stored: said beside the screen in full, and in the failure's own words on it.
    const auto notWritten = [&](const Error& error) {
        WriteNote(error.message + "; the owner's account was not stored");
        failure = FailureWords(error);
        return Enrolment::NotWritten;
    };
    try {
        if (!StartHashing()) RaiseError(RunError::OutOfMemory, site);
        if (!IsAccountName(name) || password.empty()) return Enrolment::Unusable;
        const Result<std::string> hash = MakePasswordHash(password);
        if (!hash) RaiseError(RunError::OutOfMemory, site);
        const Result<AccountLock> lock = LockAccountFile(AccountsPath());
        if (!lock && lock.error().errnum == kLockBusy) return Enrolment::ChangeUnderWay;
        if (!lock) return notWritten(lock.error());
        if (!IsFirstStart(site)) return Enrolment::AccountExists;
        const Status written = RewriteAccountFile(
            AccountsPath(), [](const AccountLine&) { return LineChange{}; },
            {MakeAccountLine(name, *hash).text}, true);
        if (written) {
            FilesChanged();
            return Enrolment::Stored;
        }
        if (written.error().errnum == EEXIST) return Enrolment::AccountExists;
        return notWritten(written.error());
    } catch (const std::bad_alloc&) {
        RaiseError(RunError::OutOfMemory, site);
    }
}

std::string NothingStoredNotice(std::string_view failure, size_t width) {
    constexpr std::string_view kTail = " Nothing stored.";
    constexpr std::string_view kCut = "...";
    if (failure.size() + 1 + kTail.size() <= width) return std::string(failure) + "." + std::string(kTail);
    const size_t room = width > kTail.size() + kCut.size() ? width - kTail.size() - kCut.size() : 0;
    std::string_view kept = failure.substr(0, room);
    // Whole words only, where a word ends within the room.
    if (const size_t blank = kept.rfind(' ');
        blank != std::string_view::npos && room < failure.size() && failure[room] != ' ')
        kept = kept.substr(0, blank);
    while (kept.ends_with(' '))
        kept.remove_suffix(1);
    return std::string(kept) + std::string(kCut) + std::string(kTail);
}

bool EnrolOwner(std::string_view name, std::string_view password, CallSite site) {
    std::string failure;
    return EnrolFirstOwner(name, password, failure, site) == Enrolment::Stored;
}

bool CheckLogin(std::string_view name, std::string_view password, CallSite site) {
    try {
        if (!StartHashing()) RaiseError(RunError::OutOfMemory, site);
        // Read even for a name that can hold no account, so that a damaged file shows at once; read as
        // it is stored now, at each check.
        SeeStoredFile(AccountsPath());
        const Result<std::optional<AccountLine>> found = FindAccountLine(AccountsPath(), name);
        if (!found) RaiseError(FileError(found.error().errnum), site);
        if (!PrepareDummyHash()) RaiseError(RunError::OutOfMemory, site);
        const std::optional<AccountLine>& account = *found;
        const auto start = std::chrono::steady_clock::now();
        bool matches = false;
        if (account && !password.empty()) {
            matches = VerifyPasswordHash(account->hash, password);
        } else {
            SpendVerifyTime(password);
        }
        // No check ends sooner than one at today's cost: the quick refusal of a cheaper hash would tell
        // that the name has an account. A costlier hash is brought to today's cost at its next login.
        SpendRestOfVerifyTime(start);
        if (!matches) return false;
        if (NeedsNewHash(account->hash)) UpgradeHash(name, account->hash, password);
        return true;
    } catch (const std::bad_alloc&) {
        RaiseError(RunError::OutOfMemory, site);
    }
}

void NoteDamagedAccounts() {
    try {
        const Result<size_t> damaged = CountDamagedLines(AccountsPath());
        if (!damaged || *damaged == 0) return;
        const bool one = *damaged == 1;
        WriteNote(AccountsPath() + " holds " + std::to_string(*damaged) +
                  (one ? " damaged line, which no login can use: brenix-passwd --list shows it"
                       : " damaged lines, which no login can use: brenix-passwd --list shows them"));
    } catch (const std::bad_alloc&) {
    }
}

} // namespace brenix
