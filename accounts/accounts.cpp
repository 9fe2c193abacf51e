#include "accounts/accounts.h"

#include <sodium.h>

#include <cerrno>

#include "accounts/account_file.h"

namespace brenix {
namespace {

RunError FileError(int error) {
    return error == EACCES || error == EPERM ? RunError::PermissionDenied : RunError::PathFileAccessError;
}

} // namespace

bool CheckLogin(std::string_view name, std::string_view password, CallSite site) {
    if (!StartHashing()) RaiseError(RunError::OutOfMemory, site);
    const std::string path(kAccountsFileName);
    const bool allowed = IsAccountName(name) && !password.empty();

    // A second round only where another program created the file while this one enrolled.
    for (int round = 0; round < 2; ++round) {
        AccountFile file;
        int error = 0;
        const AccountFileStatus status = ReadAccountFile(path, file, error);
        if (status == AccountFileStatus::Failed) RaiseError(FileError(error), site);

        if (status == AccountFileStatus::Missing) {
            // The PC's first start: the first pair typed becomes the owner's account.
            if (!allowed) return false;
            std::string hash;
            if (!MakePasswordHash(password, hash)) RaiseError(RunError::OutOfMemory, site);
            file.lines.push_back(MakeAccountLine(name, hash));
            if (WriteAccountFile(path, file, true, error)) {
                FilesChanged();
                return true;
            }
            if (error != EEXIST) RaiseError(FileError(error), site);
            continue;
        }

        if (!PrepareDummyHash()) RaiseError(RunError::OutOfMemory, site);
        const AccountLine* account = allowed ? FindAccount(file, name) : nullptr;
        if (account == nullptr) {
            SpendVerifyTime(password);
            return false;
        }
        return VerifyPasswordHash(account->hash, password);
    }
    RaiseError(RunError::PathFileAccessError, site);
}

void WipeSecret(std::string& secret) {
    // All of the buffer, not just the current text: an earlier, longer value may still stand beyond it.
    secret.resize(secret.capacity());
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace brenix
