/*
 * Rewrites the account file in one streaming pass: lines come from ReadAccountLines, `edit`
 * decides what becomes of those that are not overlong, and the outcome goes through a fixed-size
 * buffer to the descriptor ReplaceFileWith supplies. Added lines follow the old ones. The first
 * failed read or write ends the pass, and its error goes back to ReplaceFileWith.
 */
#include <string>
#include <string_view>

#include "accounts/account_file.h"
#include "accounts/account_reader.h"
#include "base/atomic_file.h"

namespace brenix {
namespace {

// Collects output into large writes; a failure names the file being replaced.
class BufferedWriter {
public:
    BufferedWriter(int fd, const std::string& path) : fd_(fd), path_(path) { buffer_.reserve(kSize); }
    Status Write(std::string_view bytes) {
        // Flushing first keeps the bytes in order: with 65000 held and 600 coming, the 65000 go
        // out and the 600 start the next buffer. A piece above 65536 skips the buffer.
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

} // namespace

Status RewriteAccountFile(const std::string& path, const std::function<LineChange(const AccountLine&)>& edit,
                          const std::vector<std::string>& added, bool mustBeNew) {
    ReplaceOptions options;
    options.newFileMode = 0600;
    options.mustBeNew = mustBeNew;
    return ReplaceFileWith(path, options, [&](int fd) -> Status {
        BufferedWriter out(fd, path);
        // The newline is written even after a last line that had none, so the first added line
        // cannot run into it.
        const auto writeLine = [&](std::string_view text) -> Status {
            if (Status written = out.Write(text); !written) return written;
            return out.Write("\n");
        };
        const Result<bool> read = ReadAccountLines(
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
        // A missing file gives false, not an error: the result then holds just the added lines.
        if (!read) return read.error();
        for (const std::string& line : added) {
            if (Status written = writeLine(line); !written) return written;
        }
        // BufferedWriter does not flush when destroyed; without this call the buffered tail would
        // be lost.
        return out.Flush();
    });
}

} // namespace brenix
