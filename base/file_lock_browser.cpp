#include "base/file_lock.h"

namespace brenix {

// The page runs one program in one tab: no other change can be under way, and the browser's file
// system has no locks to take.

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
}

FileLock::~FileLock() = default;

Result<FileLock> LockForChange(const std::string&, std::chrono::milliseconds) {
    return FileLock();
}

} // namespace brenix
