#include "base/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

#include "base/file_kind.h"

namespace brenix {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

Result<FileLock> LockForChange(const std::string& path, std::chrono::milliseconds wait) {
    // flock rather than fcntl's record locks: the lock belongs to this open file, so that no other
    // descriptor of the file, closed anywhere in the process, can drop it, and the kernel lets it go
    // whenever the holder ends, a killed one included.
    const std::string lockPath = path + ".lock";
    int fd;
    do {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP) return Error{lockPath + " is a symbolic link, which is not followed", ELOOP};
        return SystemError("cannot make the lock file " + lockPath, errno);
    }
    FileLock lock(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return SystemError("cannot look at the lock file " + lockPath, errno);
    if (!S_ISREG(info.st_mode))
        return Error{lockPath + " is not a regular file (" + FileKindName(info.st_mode) + ")", EINVAL};
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return SystemError("cannot lock " + lockPath, errno);
        if (std::chrono::steady_clock::now() >= giveUp) {
            return Error{"another change of " + path + " is under way", kLockBusy};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lock;
}

void SeeStoredFile(const std::string&) {
    // The file system is where the files are kept: what is read is what is stored.
}

} // namespace brenix
