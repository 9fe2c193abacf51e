// Record files: a file opened under a number, read in records of a fixed length.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <new>
#include <string>
#include <sys/stat.h>

#include "services/run_time.h"

namespace brenix {
namespace {

constexpr size_t kMaxPathBytes = 129;

bool ForbiddenInName(unsigned char ch) {
    static constexpr std::string_view kForbidden = "\"*?|+,:;<=>[]";
    return ch < 32 || kForbidden.find(static_cast<char>(ch)) != std::string_view::npos;
}

bool IsDeviceName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    std::string base(slash == std::string_view::npos ? path : path.substr(slash + 1));
    base = base.substr(0, base.find('.'));
    for (char& ch : base)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    static const std::array<std::string_view, 12> kDevices = {
        "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (const auto device : kDevices) {
        if (base == device) return true;
    }
    return false;
}

RunError OpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return RunError::PathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE: return RunError::TooManyFiles;
    case ENOMEM: return RunError::OutOfMemory;
    case ENAMETOOLONG: return RunError::BadFileName;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return RunError::PermissionDenied;
    case ENXIO:
    case ENODEV: return RunError::DeviceUnavailable;
    default: return RunError::PathFileAccessError;
    }
}

// One open that never waits: a pipe or device put in the file's place must not hang the program.
int OpenNow(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the file for reading and writing, making it empty where it is missing. The new file is made
// only where no name stands, never through a symbolic link: a link to nothing is refused, and the
// file it points to is not made.
int OpenOrCreate(const std::string& path) {
    const int fd = OpenNow(path, O_RDWR);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = OpenNow(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (made >= 0 || errno != EEXIST) return made;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    return OpenNow(path, O_RDWR); // made by someone else meanwhile
}

int OpenWithFallbacks(const std::string& path, int& firstError) {
    // Reading and writing; where that is refused, writing only; failing that, reading only.
    firstError = 0;
    int fd = OpenOrCreate(path);
    for (const int mode : {O_WRONLY, O_RDONLY}) {
        if (fd >= 0) break;
        if (firstError == 0) firstError = errno;
        if (errno != EACCES && errno != EPERM && errno != EROFS && errno != EISDIR) return -1;
        fd = OpenNow(path, mode);
    }
    if (fd < 0 && firstError == 0) firstError = errno;
    return fd;
}

// Reads up to `size` bytes at `offset` with one read of the file, leaving the rest of `buffer` as it
// is: a regular file gives all it has there, so a short read is its end. False on a read error.
bool ReadAt(int fd, unsigned char* buffer, size_t size, off_t offset) {
    ssize_t n;
    do {
        n = ::pread(fd, buffer, size, offset);
    } while (n < 0 && errno == EINTR);
    return n >= 0;
}

RunError ReadError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK ? RunError::PermissionDenied
                                                   : RunError::PathFileAccessError;
}

} // namespace

void OpenRecordFile(std::string_view name, int fileNumber, int recordLength, CallSite site) {
    RunContext& context = Context();
    if (fileNumber < 1 || fileNumber > 255 || name.empty()) RaiseError(RunError::BadFileNameOrNumber, site);
    if (recordLength < 1) RaiseError(RunError::IllegalFunctionCall, site);
    if (context.files.count(fileNumber)) RaiseError(RunError::FileAlreadyOpen, site);
    if (name.size() > kMaxPathBytes) RaiseError(RunError::BadFileName, site);

    // A drive letter: only the current drive is there.
    std::string_view rest = name;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C') {
            RaiseError(RunError::DeviceUnavailable, site);
        }
        rest.remove_prefix(2);
    }
    std::string path;
    for (const char ch : rest) {
        if (ForbiddenInName(static_cast<unsigned char>(ch))) RaiseError(RunError::BadFileName, site);
        path += ch == '\\' ? '/' : ch;
    }
    if (path.empty()) RaiseError(RunError::BadFileNameOrNumber, site);
    if (IsDeviceName(path)) RaiseError(RunError::DeviceUnavailable, site);

    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    int error = 0;
    const int fd = OpenWithFallbacks(path, error);
    if (fd < 0) RaiseError(OpenError(error), site);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
        ::close(fd);
        RaiseError(device ? RunError::DeviceUnavailable : RunError::PathFileAccessError, site);
    }
    // A regular file never blocks; its reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    try {
        RecordFile file;
        file.fd = fd;
        file.recordLength = recordLength;
        context.files.emplace(fileNumber, file);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        RaiseError(RunError::OutOfMemory, site);
    }
    if (!existed) FilesChanged(); // opening made a new, empty file
}

int16_t ReadRecord(int fileNumber, int32_t recordNumber, CallSite site) {
    RunContext& context = Context();
    const auto it = context.files.find(fileNumber);
    if (it == context.files.end()) RaiseError(RunError::BadFileNameOrNumber, site);
    if (recordNumber < 1) RaiseError(RunError::BadRecordNumber, site);
    RecordFile& file = it->second;
    const off_t offset = static_cast<off_t>(recordNumber - 1) * file.recordLength;
    unsigned char bytes[2] = {0, 0};
    // Straight from the file at every call, so that a change to the file shows in the next record read.
    // A record cut by the end of the file reads its one byte as the low byte.
    if (!ReadAt(file.fd, bytes, sizeof bytes, offset)) RaiseError(ReadError(errno), site);
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace brenix
