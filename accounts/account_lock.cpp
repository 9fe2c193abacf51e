#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <sys/stat.h>

#include "accounts/account_file.h"
#include "base/atomic_file.h"

namespace brenix {
namespace {

// Removes the temporary files that changes of `path` killed half way left behind: only a regular file of
// the writer's own name (IsTemporaryName) that this user owns, never another file beside the account
// file, which may be a copy the user made. The names of older versions ("accounts.dat.new-" and six
// letters or digits) are left alone, since a user's copy can be named so. Only with the lock held, when
// no change can be writing one.
void RemoveLeftovers(const std::string& path) {
    DIR* dir = ::opendir(FolderOf(path).c_str());
    if (dir == nullptr) return;
    const int folder = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!IsTemporaryName(path, name)) continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

Result<AccountLock> LockAccountFile(const std::string& path, std::chrono::milliseconds wait) {
    Result<AccountLock> lock = LockForChange(path, wait);
    // A closed tab or a killed change may have left a temporary file behind.
    if (lock) RemoveLeftovers(path);
    return lock;
}

} // namespace brenix
