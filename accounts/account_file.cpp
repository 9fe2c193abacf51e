#include "accounts/account_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace brenix {
namespace {

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Made once per process by PrepareDummyHash.
std::string dummyHash;

const char* Bytes(std::string_view text) {
    return text.empty() ? "" : text.data();
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Puts the new file in place without replacing one that exists. A hard link does that in one step;
// on a file system without hard links, a rename after a last look is the best there is.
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

} // namespace

bool IsAccountName(std::string_view name) {
    if (name.empty() || name.size() > kMaxAccountText) return false;
    for (const char ch : name) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 32 || code == 127 || ch == ':') return false;
    }
    return true;
}

// The work a hash string asks for is read from the file itself: a damaged or hostile line must not
// make the login run for hours or take gigabytes. Lines asking for more than the sensitive limits
// are damaged lines (far above what this system writes).
bool HashCostWithinLimits(std::string_view hash) {
    unsigned long long memoryKiB = 0, passes = 0, lanes = 0;
    bool seen[3] = {false, false, false};
    size_t at = 0;
    while ((at = hash.find('$', at)) != std::string_view::npos) {
        ++at;
        if (hash.substr(at, 2) != "m=") continue;
        const std::string_view params = hash.substr(at, hash.find('$', at) - at);
        size_t i = 0;
        while (i < params.size()) {
            const char key = params[i];
            if (i + 1 >= params.size() || params[i + 1] != '=') return false;
            i += 2;
            unsigned long long value = 0;
            size_t digits = 0;
            while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
                if (++digits > 12) return false;
                value = value * 10 + static_cast<unsigned>(params[i++] - '0');
            }
            if (digits == 0) return false;
            switch (key) {
            case 'm':
                memoryKiB = value;
                seen[0] = true;
                break;
            case 't':
                passes = value;
                seen[1] = true;
                break;
            case 'p':
                lanes = value;
                seen[2] = true;
                break;
            default: return false;
            }
            if (i < params.size() && params[i++] != ',') return false;
        }
        return seen[0] && seen[1] && seen[2] && passes <= crypto_pwhash_OPSLIMIT_SENSITIVE &&
               memoryKiB * 1024 <= crypto_pwhash_MEMLIMIT_MODERATE && lanes == 1;
    }
    return false;
}

AccountLine ParseAccountLine(std::string_view text) {
    AccountLine line;
    line.text = std::string(text);
    line.damaged = true;
    const auto colon = text.find(':');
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

AccountFileStatus ReadAccountFile(const std::string& path, AccountFile& file, int& error) {
    file.lines.clear();
    error = 0;
    int fd;
    do {
        // Not blocking, so that a pipe or device put in the file's place cannot hang the login.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return AccountFileStatus::Missing;
        error = errno;
        return AccountFileStatus::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    if (error != 0) {
        ::close(fd);
        return AccountFileStatus::Failed;
    }
    std::string content;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ::close(fd);
            return AccountFileStatus::Failed;
        }
        if (got == 0) break;
        content.append(buffer.data(), static_cast<size_t>(got));
    }
    ::close(fd);

    std::string_view rest = content;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        file.lines.push_back(ParseAccountLine(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return AccountFileStatus::Read;
}

const AccountLine* FindAccount(const AccountFile& file, std::string_view name) {
    for (const AccountLine& line : file.lines) {
        if (!line.damaged && line.name == name) return &line;
    }
    return nullptr;
}

AccountLine* FindAccount(AccountFile& file, std::string_view name) {
    for (AccountLine& line : file.lines) {
        if (!line.damaged && line.name == name) return &line;
    }
    return nullptr;
}

bool WriteAccountFile(const std::string& path, const AccountFile& file, bool mustBeNew, int& error) {
    error = 0;
    std::string content;
    for (const AccountLine& line : file.lines) {
        content += line.text;
        content += '\n';
    }

    // A unique name, so that a file left behind by a change that was killed cannot get in the way.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat old {};
    if (!mustBeNew && ::stat(path.c_str(), &old) == 0 && old.st_uid != ::geteuid()) {
        // An administrator changing the owner's file: the owner must still be able to read it. Where
        // that is not allowed, the file is ours, as any new file would be.
        const int kept = ::fchown(fd, old.st_uid, old.st_gid);
        static_cast<void>(kept);
    }
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
        error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return false;
    }
    if (mustBeNew) {
        error = PlaceNewFile(temporary, path);
    } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself lives in the folder: flush that too, where the file system allows it.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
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

bool PrepareDummyHash() {
    if (!dummyHash.empty()) return true;
    if (!StartHashing()) return false;
    // A random password that is thrown away: nothing can match the hash.
    std::array<char, 32> secret{};
    randombytes_buf(secret.data(), secret.size());
    const bool made = MakePasswordHash(std::string_view(secret.data(), secret.size()), dummyHash);
    sodium_memzero(secret.data(), secret.size());
    return made;
}

void SpendVerifyTime(std::string_view password) {
    if (PrepareDummyHash()) static_cast<void>(VerifyPasswordHash(dummyHash, password));
}

} // namespace brenix
