#include "accounts/accounts.h"

#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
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

// Replaces the hash of an account that has just logged in by one at the cost used now, unless the
// line has changed meanwhile. The lock is taken first and without a wait, so that a change under way
// costs the login nothing. Whatever fails here, the login goes on: the next one tries again.
void UpgradeHash(std::string_view name, const std::string& oldHash, std::string_view password) {
    try {
        const Result<AccountLock> lock = LockAccountFile(AccountsPath(), std::chrono::milliseconds(0));
        if (!lock) return;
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
        if (rewritten) FilesChanged();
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

Enrolment EnrolFirstOwner(std::string_view name, std::string_view password, CallSite site) {
    try {
        if (!StartHashing()) RaiseError(RunError::OutOfMemory, site);
        if (!IsAccountName(name) || password.empty()) return Enrolment::Unusable;
        const Result<std::string> hash = MakePasswordHash(password);
        if (!hash) RaiseError(RunError::OutOfMemory, site);
        const Result<AccountLock> lock = LockAccountFile(AccountsPath());
        if (!lock && lock.error().errnum == kLockBusy) return Enrolment::ChangeUnderWay;
        if (!lock) RaiseError(FileError(lock.error().errnum), site);
        if (!IsFirstStart(site)) return Enrolment::AccountExists;
        const Status written = RewriteAccountFile(
            AccountsPath(), [](const AccountLine&) { return LineChange{}; },
            {MakeAccountLine(name, *hash).text}, true);
        if (written) {
            FilesChanged();
            return Enrolment::Stored;
        }
        if (written.error().errnum == EEXIST) return Enrolment::AccountExists;
        RaiseError(FileError(written.error().errnum), site);
    } catch (const std::bad_alloc&) {
        RaiseError(RunError::OutOfMemory, site);
    }
}

bool EnrolOwner(std::string_view name, std::string_view password, CallSite site) {
    return EnrolFirstOwner(name, password, site) == Enrolment::Stored;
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

} // namespace brenix
