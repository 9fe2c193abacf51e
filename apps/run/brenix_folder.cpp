#include "apps/run/brenix_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <utility>

#include "base/atomic_file.h"
#include "fonttext/font_check.h"

namespace brenix::run {
namespace {

constexpr const char* kFontName = "system2.qbf";
constexpr const char* kFolderName = "brenix";
// system2.qbf.damaged, then system2.qbf.damaged-2 ... up to this one.
constexpr int kMostDamagedCopies = 99;

// A descriptor closed with the object.
class Folder {
public:
    explicit Folder(int fd = -1) : fd_(fd) {}
    Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Folder& operator=(Folder&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// The path without the slashes at its end, but "/" itself.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A variable that names an absolute path, else nothing: a relative one is ignored, like an empty one.
std::optional<std::string> AbsolutePathIn(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value != '/') return std::nullopt;
    return WithoutTrailingSlashes(value);
}

int OpenFolder(int at, const char* name, int flags = 0) {
    int fd = -1;
    do {
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder `name` in the folder `at` (whose path is `path`), made (mode 0700) where it is missing.
// A link to a folder is followed: these are the folders above the Brenix folder.
Result<Folder> OpenOrMake(const Folder& at, const std::string& name, const std::string& path) {
    if (::mkdirat(at.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        return SystemError("cannot make " + path, errno);
    }
    Folder folder(OpenFolder(at.Get(), name.c_str()));
    if (folder.Get() < 0) return SystemError("cannot open " + path, errno);
    return folder;
}

// The folder that holds the Brenix folder, opened; `path` is set to its path.
Result<Folder> OpenDataFolder(std::string& path) {
    if (const std::optional<std::string> data = AbsolutePathIn("XDG_DATA_HOME")) {
        path = *data;
        if (path == "/") {
            Folder root(OpenFolder(AT_FDCWD, "/"));
            if (root.Get() < 0) return SystemError("cannot open /", errno);
            return root;
        }
        // XDG_DATA_HOME itself is made where it is missing, but not the folders above it: a name
        // mistyped, or a disk not mounted, is said rather than made.
        const size_t slash = path.rfind('/');
        const std::string above = slash == 0 ? "/" : path.substr(0, slash);
        Folder parent(OpenFolder(AT_FDCWD, above.c_str()));
        if (parent.Get() < 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR) {
                return Error{"XDG_DATA_HOME names " + path + ", in " + above + ", which " +
                                 (error == ENOENT ? "does not exist" : "is not a folder") +
                                 ": make it, or set XDG_DATA_HOME to a folder that exists (or unset it), "
                                 "and start again",
                             error};
            }
            return SystemError("cannot open " + above, error);
        }
        return OpenOrMake(parent, path.substr(slash + 1), path);
    }
    const std::optional<std::string> home = AbsolutePathIn("HOME");
    if (!home) {
        return Error{"neither XDG_DATA_HOME nor HOME names a folder: set HOME to your home folder and "
                     "start again"};
    }
    // A home that is not there is refused, not made: a whole tree made under a mistyped or unmounted
    // home would hold accounts no one finds again.
    Folder folder(OpenFolder(AT_FDCWD, home->c_str()));
    if (folder.Get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Error{"your home folder " + *home +
                             (error == ENOENT ? " does not exist" : " is not a folder") +
                             ": set HOME to your home folder (or XDG_DATA_HOME to a folder for Brenix's "
                             "data) and start again",
                         error};
        }
        return SystemError("cannot open your home folder " + *home, error);
    }
    path = *home == "/" ? "" : *home;
    for (const char* name : {".local", "share"}) {
        path += std::string("/") + name;
        Result<Folder> next = OpenOrMake(folder, name, path);
        if (!next) return next.error();
        folder = std::move(*next);
    }
    return folder;
}

std::string UserName() {
    const uid_t uid = ::geteuid();
    if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return std::to_string(uid);
}

// Opens the Brenix folder in `data`, making it where it is missing, and checks the folder opened: a
// swap of its name for a link or another folder after the check cannot move the start, which goes
// on in the folder checked.
Result<Folder> OpenBrenixFolder(const Folder& data, const std::string& path) {
    // A name that turns from a link into a folder between the open and the look at what it is was
    // changed meanwhile: it is opened again, a few times.
    constexpr int kAttempts = 10;
    Folder folder;
    for (int attempt = 1; folder.Get() < 0; ++attempt) {
        if (attempt > kAttempts) {
            return Error{path + " keeps changing while brenix opens it: see that no one else can write in " +
                         path.substr(0, path.rfind('/')) + ", and start again"};
        }
        if (::mkdirat(data.Get(), kFolderName, 0700) != 0 && errno != EEXIST) {
            return SystemError("cannot make " + path, errno);
        }
        folder = Folder(OpenFolder(data.Get(), kFolderName, O_NOFOLLOW));
        if (folder.Get() >= 0) break;
        const int error = errno;
        if (error == ENOENT) continue; // removed meanwhile: made again
        // A link, opened without following it, is refused as no folder (ENOTDIR) or as a link (ELOOP).
        if (error != ENOTDIR && error != ELOOP) return SystemError("cannot open " + path, error);
        struct stat entry {};
        if (::fstatat(data.Get(), kFolderName, &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(entry.st_mode)) {
            std::string said = path;
            said += " is a symbolic link, and your accounts are kept only in a folder of your own:\n"
                    "remove the link (rm ";
            said += path;
            said += ") and start again, and a new folder is made";
            return Error{std::move(said), error};
        }
        if (!S_ISDIR(entry.st_mode))
            return Error{path + " is not a folder: move it away and start again", error};
    }
    struct stat info {};
    if (::fstat(folder.Get(), &info) != 0) return SystemError("cannot look at " + path, errno);
    if (!S_ISDIR(info.st_mode)) return Error{path + " is not a folder: move it away and start again"};
    if (info.st_uid != ::geteuid()) {
        return Error{path +
                     " belongs to another user: move it away and start again,\n"
                     "or have root give it to you (chown " +
                     UserName() + " " + path + ")"};
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Error{"others can write in " + path +
                     " and could\n"
                     "plant accounts there: take that from them (chmod go-w " +
                     path + ") and start again"};
    }
    return folder;
}

// The shipped font, found from where this program lies: beside it in a build folder, in
// ../share/brenix when installed. Checked, since a broken one would be copied to every user.
Result<FontImage> ShippedFont() {
    std::array<char, PATH_MAX> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        return SystemError("cannot find where brenix lies, to take the shipped font from beside it "
                           "(/proc/self/exe)",
                           errno);
    }
    const std::string program(self.data(), static_cast<size_t>(length));
    const std::string bin = program.substr(0, program.rfind('/'));
    for (const std::string& path : {bin + "/" + kFontName, bin + "/../share/brenix/" + kFontName}) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        Result<FontImage> font = ReadFontImage(path);
        if (!font) return Error{font.error().message + ": reinstall Brenix", font.error().errnum};
        if (const std::optional<std::string> fault = FirstFontFault(*font)) {
            return Error{"the shipped font " + path + " cannot be read as a label font (" + *fault +
                         "): reinstall Brenix"};
        }
        return font;
    }
    return Error{std::string("the shipped font ") + kFontName + " is in neither " + bin + " nor " + bin +
                 "/../share/brenix: reinstall Brenix"};
}

// Puts the shipped font into the current folder (`path`) as system2.qbf, never over a file that is
// there: it is written whole under a name of its own, then linked to its real name, which fails where
// a system2.qbf has appeared meanwhile (another start's, as good as this one).
Status PutShippedFont(const std::string& path) {
    const Result<FontImage> shipped = ShippedFont();
    if (!shipped) return shipped.error();
    std::string temporary = std::string(".") + kFontName + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    const auto cannot = [&](int error) {
        return SystemError(std::string("cannot put ") + kFontName + " into " + path, error);
    };
    if (fd < 0) return cannot(errno);
    const Status wrote = WriteAll(fd, shipped->bytes);
    bool written = wrote && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    int error = written ? 0 : (wrote ? errno : wrote.error().errnum);
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::link(temporary.c_str(), kFontName) != 0 && errno != EEXIST) {
        // A file system without hard links: a rename that refuses to replace does the same.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, kFontName, RENAME_NOREPLACE) != 0 &&
            errno != EEXIST) {
            written = false;
            error = errno;
        }
    }
    ::unlink(temporary.c_str());
    if (!written) return cannot(error);
    return Ok();
}

// Moves the damaged font aside under the first free name of system2.qbf.damaged,
// system2.qbf.damaged-2 ...; never over a file that is there. Returns the name it took.
Result<std::string> KeepDamagedFont(const std::string& path, const std::string& fault) {
    const std::string said = path + "/" + kFontName + " cannot be read as a label font (" + fault + ")";
    for (int copy = 1; copy <= kMostDamagedCopies; ++copy) {
        std::string name = std::string(kFontName) + ".damaged";
        if (copy > 1) name += "-" + std::to_string(copy);
        if (::renameat2(AT_FDCWD, kFontName, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        int error = errno;
        if (error == EINVAL) {
            // A file system that cannot rename without replacing: a link that fails where the name
            // is taken, then the old name removed.
            if (::link(kFontName, name.c_str()) == 0) {
                if (::unlink(kFontName) == 0) return name;
                error = errno;
                ::unlink(name.c_str());
            } else {
                error = errno;
            }
        }
        if (error == EEXIST) continue;
        std::string message = said;
        message += ", and it cannot be kept as ";
        message += name;
        message += " (";
        message += std::strerror(error);
        message += "): move it away yourself and start again";
        return Error{std::move(message), error};
    }
    return Error{said + ", and " + kFontName + ".damaged to " + kFontName + ".damaged-" +
                 std::to_string(kMostDamagedCopies) + " are all taken: move them away and start again"};
}

// Gives the current folder (`path`) the shipped font where it has none or one that cannot be read as
// a label font, by the rules mkqbf --dump applies.
Status MendFont(const std::string& path, std::vector<std::string>& notes) {
    struct stat entry {};
    if (::lstat(kFontName, &entry) != 0) {
        if (errno != ENOENT) return SystemError("cannot look at " + path + "/" + kFontName, errno);
        return PutShippedFont(path);
    }
    const Result<FontImage> font = ReadFontImage(kFontName);
    const std::optional<std::string> fault = font ? FirstFontFault(*font) : font.error().message;
    if (!fault) return Ok();
    const Result<std::string> kept = KeepDamagedFont(path, *fault);
    if (!kept) return kept.error();
    if (const Status put = PutShippedFont(path); !put) {
        return Error{put.error().message + " (the damaged one is kept as " + *kept + ")", put.error().errnum};
    }
    notes.push_back(path + "/" + kFontName + " cannot be read as a label font (" + *fault +
                    "): it is kept as " + *kept + ", and the shipped font is put in its place");
    return Ok();
}

} // namespace

Result<std::string> EnterBrenixFolder(std::vector<std::string>& notes) {
    std::string dataPath;
    const Result<Folder> data = OpenDataFolder(dataPath);
    if (!data) return data.error();
    const std::string path = (dataPath == "/" ? "" : dataPath) + "/" + kFolderName;
    const Result<Folder> folder = OpenBrenixFolder(*data, path);
    if (!folder) return folder.error();
    // Into the folder that was checked, by its descriptor: the path may name another by now.
    if (::fchdir(folder->Get()) != 0) return SystemError("cannot enter " + path, errno);
    if (const Status font = MendFont(path, notes); !font) return font.error();
    return path;
}

} // namespace brenix::run
