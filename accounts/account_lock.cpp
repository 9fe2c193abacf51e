#include <dirent.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <sys/stat.h>

#include "accounts/account_file.h"
#include "base/atomic_file.h"

namespace brenix {
namespace {

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsTemporaryTail(std::string_view tail) {
    if (tail.size() != 6) return false;
    for (const char ch : tail) {
        const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Removes the temporary files that changes of `path` killed half way left behind: only the writer's own
// (TemporaryPrefix and the six characters it adds), never another file beside the account file, which
// may be a copy the user made. Only with the lock held, when no change can be writing one.
void RemoveLeftovers(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string prefix(BaseName(TemporaryPrefix(path)));
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !IsTemporaryTail(name.substr(prefix.size()))) continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat info {};
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(full.c_str());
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
