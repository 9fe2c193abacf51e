#include "base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "base/file_kind.h"
#include "base/umask.h"

namespace brenix {
namespace {

// Puts a finished temporary file in place only where no file of that name exists. A hard link does it
// in one step; where the file system has none, the name is checked and the file renamed.
int PlaceNewFile(const std::string& temporary, const std::string& path) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    const int error = errno;
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != ENOSYS) return error;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) return EEXIST;
    return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

Error Failed(const std::string& what, const std::string& path, int errnum) {
    return SystemError("cannot " + what + " " + path, errnum);
}

// The temporary file beside the target: closed and removed on every way out that did not put it in
// place, a writer that throws included.
class Temporary {
public:
    explicit Temporary(const std::string& path) : name_(TemporaryPrefix(path) + "XXXXXX") {
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC); // mode 0600
        made_ = fd_ >= 0;
    }
    ~Temporary() {
        if (fd_ >= 0) ::close(fd_);
        if (made_ && !placed_) ::unlink(name_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool Made() const { return made_; }
    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }

    int Close() {
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0 ? 0 : errno;
    }
    void Placed() { placed_ = true; }

private:
    std::string name_;
    int fd_ = -1;
    bool made_ = false;
    bool placed_ = false;
};

} // namespace

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string TemporaryPrefix(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "." + path + std::string(kTemporaryMarker);
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + std::string(kTemporaryMarker);
}

bool IsTemporaryName(const std::string& path, std::string_view entry) {
    const std::string prefix = TemporaryPrefix(path);
    const auto slash = prefix.find_last_of('/');
    const std::string_view own = std::string_view(prefix).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!entry.starts_with(own)) return false;
    const std::string_view tail = entry.substr(own.size());
    // What mkostemp puts in place of its six X.
    return tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [](char ch) {
               return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
           });
}

Status WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return SystemError("write failed", errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return Ok();
}

Status ReplaceFileWith(const std::string& path, const ReplaceOptions& options,
                       const std::function<Status(int fd)>& write) {
    struct stat old {};
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return Failed("look at", path, errno);
    if (exists && options.mustBeNew) return Failed("create", path, EEXIST);
    if (exists && !S_ISREG(old.st_mode)) {
        return Error{path + " is not a regular file (" + FileKindName(old.st_mode) + "), so it is left alone",
                     EINVAL};
    }

    // A unique name, so that a file left behind by a writer that was killed cannot get in the way.
    Temporary temporary(path);
    if (!temporary.Made()) return Failed("create a file beside", path, errno);
    if (Status written = write(temporary.Fd()); !written) return written.error();
    // The file gets its mode only when it is whole, so that a writer killed half way leaves a file only
    // its owner can read. An existing target's mode and owner are kept; a new file gets the mode asked
    // for as the user's mask allows it, as open() would give it.
    if (exists && old.st_uid != ::geteuid()) {
        // An administrator changing a user's file: the user must still own it. Where that is not
        // allowed, the file is ours, as any new file would be. The owner goes first: a change of owner
        // clears the set-user and set-group bits of the mode.
        const int kept = ::fchown(temporary.Fd(), old.st_uid, old.st_gid);
        static_cast<void>(kept);
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : (options.newFileMode & ~CurrentUmask() & 07777);
    if (::fchmod(temporary.Fd(), mode) != 0) return Failed("set the mode of", path, errno);
    if (::fsync(temporary.Fd()) != 0) return Failed("write", path, errno);
    if (const int error = temporary.Close(); error != 0) return Failed("write", path, error);
    const int error = options.mustBeNew ? PlaceNewFile(temporary.Name(), path)
                      : ::rename(temporary.Name().c_str(), path.c_str()) == 0 ? 0
                                                                              : errno;
    if (error != 0) return Failed(options.mustBeNew ? "create" : "replace", path, error);
    temporary.Placed();
    // The rename itself lives in the folder: flush that too, where the file system allows it.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return Ok();
}

Status ReplaceFile(const std::string& path, std::string_view contents, const ReplaceOptions& options) {
    return ReplaceFileWith(path, options, [&](int fd) { return WriteAll(fd, contents); });
}

Status ReplaceOutputFile(const std::string& path, std::string_view contents, const ReplaceOptions& options) {
    Status written = ReplaceFile(path, contents, options);
    if (written) return written;
    const Error& error = written.error();
    if (error.errnum == 0 || error.errnum == EINVAL)
        return Error{"cannot write " + path + ": " + error.message, error.errnum};
    return SystemError("cannot write " + path, error.errnum);
}

} // namespace brenix
