/*
 * Opens the account file, cuts it into lines through one 64 KiB buffer and hands each parsed line
 * to the caller's function. Lookup, damage count and plain scan are small callbacks over that
 * single loop, while a rewrite also supplies `spill`. An error from opening, reading or a callback
 * ends the loop and is returned. No lock is taken here, so a caller that means to change the file
 * must already hold it.
 */
#include "accounts/account_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

#include "accounts/account_file.h"
#include "base/file_kind.h"

namespace brenix {
namespace {

// A descriptor closed when it goes.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the file for reading without waiting on a pipe or device put in its place. Nothing when the
// file does not exist.
Result<std::optional<int>> OpenForReading(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Kept at once, since the lstat below may set errno itself.
        const int error = errno;
        struct stat link {};
        // open follows links, so a dangling link gives ENOENT too. Without this test it would pass
        // for a file that does not exist.
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
            return Error{"cannot read " + path + ": it is a symbolic link to nothing", ENOENT};
        }
        if (error == ENOENT) return std::optional<int>();
        return SystemError("cannot read " + path, error);
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return SystemError("cannot read " + path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error{"cannot read " + path + ": it is not a regular file but " + FileKindName(info.st_mode),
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
        // Tells a last line without a line end from the end of the file: "a\nb" gives "a", "b",
        // then false, and "a\n" gives no empty line after "a".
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
            // What was held goes out before the new piece, which keeps the bytes in order. With
            // full reads, a line of 70000 bytes at the start of the file spills an empty string,
            // 65536 bytes, then 4464. The line end is not spilled, so a rewrite adds it when the
            // line is visited.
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
    // Overwrites the buffer, so call it only once `at_` has reached `filled_`, or unread bytes are
    // lost.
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
    // A reference, so the path must outlive the reader.
    const std::string& path_;
    std::array<char, 65536> buffer_{};
    size_t at_ = 0;
    size_t filled_ = 0;
};

} // namespace

Result<bool> ReadAccountLines(const std::string& path, const std::function<Status(const AccountLine&)>& visit,
                              const std::function<Status(std::string_view)>& spill) {
    Result<std::optional<int>> opened = OpenForReading(path);
    if (!opened) return opened.error();
    if (!opened->has_value()) return false;
    // Owns the descriptor from here, closing it on every return below and when a callback throws.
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
        // An overlong line is visited after all its bytes have reached `spill`.
        if (Status visited = visit(line); !visited) return visited.error();
    }
}

Result<bool> ScanAccountFile(const std::string& path,
                             const std::function<Status(const AccountLine&)>& visit) {
    return ReadAccountLines(path, visit, nullptr);
}

Result<std::optional<AccountLine>> FindAccountLine(const std::string& path, std::string_view name) {
    std::optional<AccountLine> found;
    const Result<bool> read = ScanAccountFile(path, [&](const AccountLine& line) -> Status {
        // The first match wins, but the scan runs on, so a read error further down still fails the
        // lookup.
        if (!found && !line.damaged && line.name == name) found = line;
        return Ok();
    });
    if (!read) return read.error();
    return found;
}

bool IsDamagedLine(const AccountLine& line) {
    if (!line.damaged) return false;
    // Parsing marks a blank line damaged because it has no ':'. Overlong is tested first, as such
    // a line has empty text too.
    return line.overlong || (!line.text.empty() && line.text != "\r");
}

Result<size_t> CountDamagedLines(const std::string& path) {
    size_t damaged = 0;
    const Result<bool> read = ScanAccountFile(path, [&](const AccountLine& line) -> Status {
        if (IsDamagedLine(line)) ++damaged;
        return Ok();
    });
    // Tests for an error, not the bool inside: a file that does not exist gives false and the
    // count stays 0.
    if (!read) return read.error();
    return damaged;
}

} // namespace brenix
