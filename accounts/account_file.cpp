#include "accounts/account_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

#include "base/atomic_file.h"
#include "base/line_typing.h"
#include "base/secret.h"

namespace brenix {
namespace {

static_assert(kMaxAccountLine == kMaxAccountText + 1 + crypto_pwhash_STRBYTES - 1);

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Made once per process by PrepareDummyHash, with the time the making took.
std::string dummyHash;
std::chrono::steady_clock::duration dummyTime{};

const char* Bytes(std::string_view text) {
    return text.empty() ? "" : text.data();
}

// The cost a hash string asks for: memory in KiB, passes and lanes.
struct HashCost {
    unsigned long long memoryKiB = 0;
    unsigned long long passes = 0;
    unsigned long long lanes = 0;
};

std::optional<HashCost> CostOf(std::string_view hash) {
    HashCost cost;
    bool seen[3] = {false, false, false};
    size_t at = 0;
    while ((at = hash.find('$', at)) != std::string_view::npos) {
        ++at;
        if (hash.substr(at, 2) != "m=") continue;
        const std::string_view params = hash.substr(at, hash.find('$', at) - at);
        size_t i = 0;
        while (i < params.size()) {
            const char key = params[i];
            if (i + 1 >= params.size() || params[i + 1] != '=') return std::nullopt;
            i += 2;
            unsigned long long value = 0;
            size_t digits = 0;
            while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
                if (++digits > 12) return std::nullopt;
                value = value * 10 + static_cast<unsigned>(params[i++] - '0');
            }
            if (digits == 0) return std::nullopt;
            const int slot = key == 'm' ? 0 : key == 't' ? 1 : key == 'p' ? 2 : -1;
            if (slot < 0) return std::nullopt;
            (slot == 0 ? cost.memoryKiB : slot == 1 ? cost.passes : cost.lanes) = value;
            seen[slot] = true;
            if (i < params.size() && params[i++] != ',') return std::nullopt;
        }
        if (seen[0] && seen[1] && seen[2]) return cost;
        return std::nullopt;
    }
    return std::nullopt;
}

// The work a hash string asks for is read from the file itself: a damaged or hostile line must not
// make the login run for hours or take gigabytes. Lines asking for more than the sensitive limits
// are damaged lines (far above what this system writes).
bool HashCostWithinLimits(std::string_view hash) {
    const std::optional<HashCost> cost = CostOf(hash);
    return cost && cost->passes <= crypto_pwhash_OPSLIMIT_SENSITIVE &&
           cost->memoryKiB * 1024 <= crypto_pwhash_MEMLIMIT_MODERATE && cost->lanes == 1;
}

// A descriptor closed when it goes.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// What a file that is no regular file is, for a message.
std::string KindOf(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISLNK(mode)  ? "a symbolic link"
           : S_ISFIFO(mode) ? "a pipe"
           : S_ISSOCK(mode) ? "a socket"
                            : "a device";
}

// Opens the file for reading without waiting on a pipe or device put in its place. Nothing when the
// file does not exist.
Result<std::optional<int>> OpenForReading(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
            return Error{"cannot read " + path + ": it is a symbolic link to nothing", ENOENT};
        }
        if (error == ENOENT) return std::optional<int>();
        return SystemError("cannot read " + path, error);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return SystemError("cannot read " + path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error{"cannot read " + path + ": it is not a regular file but " + KindOf(info.st_mode),
                     S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    }
    // Reads of a regular file do not block anyway; the flag only guarded the opening.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::optional<int>(fd);
}

// Reads a file one line at a time through a buffer of fixed size.
class LineReader {
public:
    LineReader(int fd, const std::string& path) : fd_(fd), path_(path) {}

    // The next line, without its line end, into `line`; false at the end of the file. A line longer
    // than kMaxAccountLine sets `overlong` and is not held: its bytes go to `spill` where one is given.
    Result<bool> Next(std::string& line, bool& overlong,
                      const std::function<Status(std::string_view)>& spill) {
        line.clear();
        overlong = false;
        bool any = false;
        for (;;) {
            if (at_ == filled_) {
                Result<bool> more = Fill();
                if (!more) return more.error();
                if (!*more) return any;
            }
            any = true;
            const std::string_view rest(buffer_.data() + at_, filled_ - at_);
            const size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            at_ += piece.size() + (end == std::string_view::npos ? 0 : 1);
            if (!overlong && line.size() + piece.size() > kMaxAccountLine) {
                overlong = true;
                if (spill) {
                    if (Status spilt = spill(line); !spilt) return spilt.error();
                }
                line.clear();
            }
            if (overlong) {
                if (spill) {
                    if (Status spilt = spill(piece); !spilt) return spilt.error();
                }
            } else {
                line.append(piece);
            }
            if (end != std::string_view::npos) return true;
        }
    }

private:
    Result<bool> Fill() {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return SystemError("cannot read " + path_, errno);
            at_ = 0;
            filled_ = static_cast<size_t>(got);
            return got > 0;
        }
    }

    int fd_;
    const std::string& path_;
    std::array<char, 65536> buffer_{};
    size_t at_ = 0;
    size_t filled_ = 0;
};

// Reads the file line by line, parsing each; `spill` as LineReader::Next.
Result<bool> ReadLines(const std::string& path, const std::function<Status(const AccountLine&)>& visit,
                       const std::function<Status(std::string_view)>& spill) {
    Result<std::optional<int>> opened = OpenForReading(path);
    if (!opened) return opened.error();
    if (!opened->has_value()) return false;
    const FileHandle file{**opened};
    LineReader reader(file.fd, path);
    std::string text;
    text.reserve(kMaxAccountLine);
    for (;;) {
        bool overlong = false;
        Result<bool> got = reader.Next(text, overlong, spill);
        if (!got) return got.error();
        if (!*got) return true;
        AccountLine line = overlong ? AccountLine{} : ParseAccountLine(text);
        if (overlong) {
            line.damaged = true;
            line.overlong = true;
        }
        if (Status visited = visit(line); !visited) return visited.error();
    }
}

// Collects output into large writes; a failure names the file being replaced.
class BufferedWriter {
public:
    BufferedWriter(int fd, const std::string& path) : fd_(fd), path_(path) { buffer_.reserve(kSize); }
    Status Write(std::string_view bytes) {
        if (buffer_.size() + bytes.size() > kSize) {
            if (Status flushed = Flush(); !flushed) return flushed;
            if (bytes.size() > kSize) return Named(WriteAll(fd_, bytes));
        }
        buffer_.append(bytes);
        return Ok();
    }
    Status Flush() {
        Status written = Named(WriteAll(fd_, buffer_));
        buffer_.clear();
        return written;
    }

private:
    Status Named(Status written) const {
        if (written) return written;
        return SystemError("cannot write " + path_, written.error().errnum);
    }

    static constexpr size_t kSize = 65536;
    int fd_;
    const std::string& path_;
    std::string buffer_;
};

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

bool IsAccountName(std::string_view name) {
    return !name.empty() && LineTyping(name).ok();
}

AccountLine ParseAccountLine(std::string_view text) {
    AccountLine line;
    line.text = std::string(text);
    line.damaged = true;
    // A file edited where lines end in CR LF: the CR is no part of the account, as no name the login
    // line delivers ends in one and no hash holds one.
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.size() > kMaxAccountLine) return line;
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return line;
    const std::string_view name = text.substr(0, colon);
    const std::string_view hash = text.substr(colon + 1);
    if (!IsAccountName(name)) return line;
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES || hash.find('\0') != std::string_view::npos) {
        return line;
    }
    line.hash = std::string(hash);
    // -1 means the string is no hash the library can read; 1 (other limits, or Argon2i) still verifies.
    if (crypto_pwhash_str_needs_rehash(line.hash.c_str(), kOpsLimit, kMemLimit) == -1 ||
        !HashCostWithinLimits(line.hash)) {
        line.hash.clear();
        return line;
    }
    line.name = std::string(name);
    line.damaged = false;
    return line;
}

AccountLine MakeAccountLine(std::string_view name, std::string_view hash) {
    std::string text(name);
    text += ':';
    text += hash;
    return ParseAccountLine(text);
}

Result<bool> ScanAccountFile(const std::string& path,
                             const std::function<Status(const AccountLine&)>& visit) {
    return ReadLines(path, visit, nullptr);
}

Result<std::optional<AccountLine>> FindAccountLine(const std::string& path, std::string_view name) {
    std::optional<AccountLine> found;
    const Result<bool> read = ScanAccountFile(path, [&](const AccountLine& line) -> Status {
        if (!found && !line.damaged && line.name == name) found = line;
        return Ok();
    });
    if (!read) return read.error();
    return found;
}

Status RewriteAccountFile(const std::string& path, const std::function<LineChange(const AccountLine&)>& edit,
                          const std::vector<std::string>& added, bool mustBeNew) {
    ReplaceOptions options;
    options.newFileMode = 0600;
    options.mustBeNew = mustBeNew;
    return ReplaceFileWith(path, options, [&](int fd) -> Status {
        BufferedWriter out(fd, path);
        const auto writeLine = [&](std::string_view text) -> Status {
            if (Status written = out.Write(text); !written) return written;
            return out.Write("\n");
        };
        const Result<bool> read = ReadLines(
            path,
            [&](const AccountLine& line) -> Status {
                if (line.overlong) return out.Write("\n"); // its bytes went out as they came
                const LineChange change = edit(line);
                if (change.kind == LineChange::Kind::Drop) return Ok();
                if (change.kind == LineChange::Kind::Keep) return writeLine(line.text);
                // A file with CR LF line ends keeps them on the lines that change too.
                return writeLine(line.text.ends_with('\r') ? change.text + '\r' : change.text);
            },
            [&](std::string_view bytes) { return out.Write(bytes); });
        if (!read) return read.error();
        for (const std::string& line : added) {
            if (Status written = writeLine(line); !written) return written;
        }
        return out.Flush();
    });
}

AccountLock& AccountLock::operator=(AccountLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

AccountLock::~AccountLock() {
    if (fd_ >= 0) ::close(fd_);
}

Result<AccountLock> LockAccountFile(const std::string& path, std::chrono::milliseconds wait) {
#ifdef __EMSCRIPTEN__
    // The page runs one program in one tab: no other change can be under way, and the browser's file
    // system has no locks to take. A closed tab may still have left a temporary file.
    static_cast<void>(wait);
    RemoveLeftovers(path);
    return AccountLock();
#else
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
    AccountLock lock(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return SystemError("cannot look at the lock file " + lockPath, errno);
    if (!S_ISREG(info.st_mode))
        return Error{lockPath + " is not a regular file (" + KindOf(info.st_mode) + ")", EINVAL};
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return SystemError("cannot lock " + lockPath, errno);
        if (std::chrono::steady_clock::now() >= giveUp) {
            return Error{"another change of " + path + " is under way", kLockBusy};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    RemoveLeftovers(path);
    return lock;
#endif
}

bool StartHashing() {
    static const bool started = sodium_init() >= 0;
    return started;
}

bool MakePasswordHash(std::string_view password, std::string& hash) {
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), Bytes(password), password.size(), kOpsLimit, kMemLimit) != 0)
        return false;
    hash = out.data();
    return true;
}

bool VerifyPasswordHash(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), Bytes(password), password.size()) == 0;
}

bool NeedsNewHash(const std::string& hash) {
    return crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) == 1;
}

bool PrepareDummyHash() {
    if (!dummyHash.empty()) return true;
    if (!StartHashing()) return false;
    // A random password that is thrown away: nothing can match the hash.
    std::array<char, 32> secret{};
    randombytes_buf(secret.data(), secret.size());
    const auto start = std::chrono::steady_clock::now();
    const bool made = MakePasswordHash(std::string_view(secret.data(), secret.size()), dummyHash);
    dummyTime = std::chrono::steady_clock::now() - start;
    WipeBytes(secret.data(), secret.size());
    return made;
}

void SpendVerifyTime(std::string_view password) {
    if (PrepareDummyHash()) static_cast<void>(VerifyPasswordHash(dummyHash, password));
}

void SpendRestOfVerifyTime(std::chrono::steady_clock::time_point start) {
    std::this_thread::sleep_until(start + dummyTime);
}

} // namespace brenix
