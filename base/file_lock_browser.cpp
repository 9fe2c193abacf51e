#include <emscripten.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/file_lock.h"

namespace brenix {
namespace {

// The lock of a file is the browser's lock (the Web Locks API) named as the lock file beside it would
// be: it holds across the page's tabs and windows, and the browser lets it go when the tab closes.
// Answers the lock's number once it is held; 0 when another holder kept it all of `waitMs` (0: not
// held now); -1 where the browser has no locks to give this page (no Web Locks, or site data blocked:
// then no other tab shares its files either); -2 on another failure. Once held, the file is brought
// as the page's storage has it now (Module.brenixSeeStoredFile), before the change reads it; so it is
// where no lock can be taken.
// clang-format off
EM_ASYNC_JS(int, JsTakeLock, (const char* pathText, double waitMs), {
    const path = UTF8ToString(pathText);
    const see = Module.brenixSeeStoredFile || function(){};
    if (typeof navigator != 'object' || !navigator.locks) {
        await see(path);
        return -1;
    }
    const held = Module.brenixHeldLocks || (Module.brenixHeldLocks = {next : 1, release : {}});
    const id = await new Promise(function(resolve) {
        const giveUp = waitMs > 0 ? new AbortController() : null;
        const timer = giveUp ? setTimeout(
                                   function() { giveUp.abort(); }, waitMs)
                             : 0;
        const options = giveUp ? {signal : giveUp.signal} : {ifAvailable : true};
        navigator.locks
            .request(
                path + '.lock', options,
                function(lock) {
                    clearTimeout(timer);
                    if (!lock) {
                        resolve(0);
                        return undefined;
                    }
                    return new Promise(function(release) {
                        const number = held.next++;
                        held.release[number] = release;
                        resolve(number);
                    });
                })
            .catch(function(error) {
                clearTimeout(timer);
                const name = error && error.name;
                resolve(name == 'AbortError' ? 0 : name == 'SecurityError' ? -1 : -2);
            });
    });
    if (id > 0 || id == -1) await see(path);
    return id;
});
// clang-format on

// clang-format off
EM_JS(void, JsDropLock, (int id), {
    const held = Module.brenixHeldLocks;
    if (!held || !held.release[id]) return;
    const release = held.release[id];
    delete held.release[id];
    release();
});
// clang-format on

// clang-format off
EM_ASYNC_JS(void, JsSeeStoredFile, (const char* pathText), {
    if (Module.brenixSeeStoredFile) await Module.brenixSeeStoredFile(UTF8ToString(pathText));
});
// clang-format on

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
        if (fd_ > 0) JsDropLock(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ > 0) JsDropLock(fd_);
}

Result<FileLock> LockForChange(const std::string& path, std::chrono::milliseconds wait) {
    const int id = JsTakeLock(AbsolutePath(path).c_str(), static_cast<double>(wait.count()));
    if (id > 0) return FileLock(id);
    if (id == 0) return Error{"another change of " + path + " is under way", kLockBusy};
    if (id == -1) return FileLock();
    return Error{"cannot take the lock of " + path, EIO};
}

void SeeStoredFile(const std::string& path) {
    JsSeeStoredFile(AbsolutePath(path).c_str());
}

} // namespace brenix
