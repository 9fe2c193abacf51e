// Keeping changes of one file from running at the same time: each change holds the file's lock while
// it reads, changes and replaces the file.
#pragma once

#include <cerrno>
#include <chrono>
#include <string>

#include "base/result.h"

namespace brenix {

// The lock of one file: held while the object lives, released when it goes (or when the process ends,
// however it ends).
class FileLock {
public:
    FileLock() = default;
    explicit FileLock(int fd) : fd_(fd) {}
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    int fd_ = -1;
};

// Takes the lock of `path`: an advisory lock on the file `path` + ".lock" beside it (made 0600, never
// a symbolic link, never removed), waiting up to `wait` for a change under way to end. Fails with
// kLockBusy when another change still holds the lock after `wait`, saying so. Where the file system
// has no file locks (the browser's), the lock is the browser's lock of that name, held across the
// page's tabs, and `path` is brought as the page's storage has it now (SeeStoredFile) once it is held;
// where the browser has no locks to give (site data blocked: no other tab shares the files), it is
// always free.
Result<FileLock> LockForChange(const std::string& path, std::chrono::milliseconds wait);

// Brings `path` as it is stored now where the files the program reads are a copy of a store that
// others change too (the page's folder, kept in the browser's database and shared by its tabs): a
// check reads what another tab stored meanwhile. Elsewhere it does nothing.
void SeeStoredFile(const std::string& path);

// The errnum of the failure of LockForChange when another change holds the lock.
constexpr int kLockBusy = EWOULDBLOCK;

} // namespace brenix
