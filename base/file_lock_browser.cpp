#include <page_bridge.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/file_lock.h"

namespace brenix {
namespace {

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr) return path;
    const std::string base(folder);
    return base + (base.ends_with('/') ? "" : "/") + path;
}

} // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ > 0) page::DropLock(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ > 0) page::DropLock(fd_);
}

// The lock of a file is the browser's lock named as the lock file beside it would be: it holds across
// the page's tabs, and the browser lets it go when the tab closes. Once held, the file is brought as the
// page's storage has it now, before the change reads it; so it is where no lock can be taken.
Result<FileLock> LockForChange(const std::string& path, std::chrono::milliseconds wait) {
    const int id = page::TakeLock(AbsolutePath(path).c_str(), static_cast<double>(wait.count()));
    if (id > 0) return FileLock(id);
    if (id == 0) return Error{"another change of " + path + " is under way", kLockBusy};
    if (id == -1) return FileLock();
    return Error{"cannot take the lock of " + path, EIO};
}

void SeeStoredFile(const std::string& path) {
    page::SeeStoredFile(AbsolutePath(path).c_str());
}

} // namespace brenix
