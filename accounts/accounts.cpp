#include "accounts/accounts.h"

#include <sodium.h>

#include <cerrno>
#include <sys/stat.h>

#include "accounts/account_file.h"

namespace brenix {
namespace {

RunError FileError(int error) {
    return error == EACCES || error == EPERM ? RunError::PermissionDenied : RunError::PathFileAccessError;
}

} // namespace

bool IsFirstStart(CallSite site) {
    struct stat info {};
    if (::lstat(std::string(kAccountsFileName).c_str(), &info) == 0) return false;
    if (errno != ENOENT) RaiseError(FileError(errno), site);
    return true;
}

bool EnrolOwner(std::string_view name, std::string_view password, CallSite site) {
    if (!StartHashing()) RaiseError(RunError::OutOfMemory, site);
    if (!IsAccountName(name) || password.empty()) return false;
    std::string hash;
    if (!MakePasswordHash(password, hash)) RaiseError(RunError::OutOfMemory, site);
    AccountFile file;
    file.lines.push_back(MakeAccountLine(name, hash));
    int error = 0;
    if (WriteAccountFile(std::string(kAccountsFileName), file, true, error)) {
        FilesChanged();
        return true;
    }
    if (error != EEXIST) RaiseError(FileError(error), site);
    return false;
}

bool CheckLogin(std::string_view name, std::string_view password, CallSite site) {
    if (!StartHashing()) RaiseError(RunError::OutOfMemory, site);
    const std::string path(kAccountsFileName);
    AccountFile file;
    int error = 0;
    const AccountFileStatus status = ReadAccountFile(path, file, error);
    if (status == AccountFileStatus::Failed) RaiseError(FileError(error), site);
    if (!PrepareDummyHash()) RaiseError(RunError::OutOfMemory, site);
    const bool allowed = status == AccountFileStatus::Read && IsAccountName(name) && !password.empty();
    const AccountLine* account = allowed ? FindAccount(file, name) : nullptr;
    if (account == nullptr) {
        SpendVerifyTime(password);
        return false;
    }
    return VerifyPasswordHash(account->hash, password);
}

} // namespace brenix
