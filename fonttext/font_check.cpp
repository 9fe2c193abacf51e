/*
 * Loads a font file into memory and judges its layout in two separate steps. ReadFontImage fails
 * only when the file cannot be opened or read or is not a regular file; damaged contents still
 * give an image. FontFaults then checks that image through Record, so its header and index values
 * are signed 16-bit numbers, and FirstFontFault shortens the list to one line. Nothing is shared
 * between calls, and the descriptor is closed on each path once it is open.
 */
#include "fonttext/font_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace brenix {

int16_t FontImage::Record(int32_t n) const {
    if (n < 1) return 0;
    const size_t at = static_cast<size_t>(n - 1) * 2;
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // high byte. Record 228, for example, is bytes 454 and 455.
    const unsigned low = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
    const unsigned high = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0;
    return static_cast<int16_t>(low | high << 8);
}

Result<FontImage> ReadFontImage(const std::string& name) {
    // The kind is looked at before the file is opened (opening some devices does something), and
    // again on what was opened, which never waits.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return SystemError("cannot read " + name, errno);
    if (!S_ISREG(info.st_mode)) return Error{name + " is not a regular file"};
    int fd = -1;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemError("cannot read " + name, errno);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error{name + " is not a regular file"};
    }
    // Only records 1 to 32767 can be numbered; one byte more tells that the file goes on.
    FontImage font;
    font.bytes.resize(static_cast<size_t>(kFontMaxRecord) * 2 + 1);
    size_t got = 0;
    while (got < font.bytes.size()) {
        const ssize_t n = ::read(fd, &font.bytes[got], font.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return SystemError("cannot read " + name, error);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Drops the unread, zero-filled tail, which RecordCount would otherwise count as records.
    font.bytes.resize(got);
    if (font.bytes.size() > static_cast<size_t>(kFontMaxRecord) * 2) {
        font.bytes.resize(static_cast<size_t>(kFontMaxRecord) * 2);
        font.pastLastRecord = true;
    }
    return font;
}

std::vector<std::string> FontFaults(const FontImage& font) {
    std::vector<std::string> faults;
    if (font.bytes.size() % 2 != 0) faults.push_back("the last record is cut short");
    if (font.pastLastRecord) faults.push_back("the file goes on past record 32767, which no index can name");
    // Code 256 gives record 227, the closing entry.
    const int indexEnd = FontIndexRecord(kFontLastCode + 1);
    if (font.RecordCount() < indexEnd) {
        faults.push_back("it holds " + std::to_string(font.RecordCount()) +
                         " whole records; the header and the index take " + std::to_string(indexEnd));
        // Stops here because missing entries read as 0, and each would add a fault of its own.
        return faults;
    }
    const int bandCount = font.Record(1);
    if (bandCount < 1) faults.push_back("bandCount is " + std::to_string(bandCount) + ", below 1");
    if (font.Record(2) < 0)
        faults.push_back("spaceAdvance is " + std::to_string(font.Record(2)) + ", below 0");
    if (font.Record(3) < 0) faults.push_back("glyphGap is " + std::to_string(font.Record(3)) + ", below 0");
    // One past the last record is allowed, as an entry also marks where the glyph before it stops.
    const int end = font.RecordCount() + 1;
    int previous = kFontFirstDataRecord;
    for (int code = kFontFirstCode; code <= kFontLastCode + 1; ++code) {
        const int entry = font.Record(FontIndexRecord(code));
        const std::string which = code <= kFontLastCode ? "the index entry of code " + std::to_string(code)
                                                        : "the closing index entry";
        if (entry < kFontFirstDataRecord || entry > end) {
            faults.push_back(which + " is record " + std::to_string(entry) + ", outside " +
                             std::to_string(kFontFirstDataRecord) + " to " + std::to_string(end));
        } else if (entry < previous) {
            // Equal entries pass: they make a glyph of no columns.
            faults.push_back(which + " is record " + std::to_string(entry) +
                             ", before the one ahead of it (" + std::to_string(previous) + ")");
        } else if (bandCount >= 1 && code > kFontFirstCode && (entry - previous) % bandCount != 0) {
            // The bandCount test also guards the division. With bandCount 2, entries 228 and 233
            // give 5 records, remainder 1, so a fault.
            faults.push_back("the glyph of code " + std::to_string(code - 1) + " is " +
                             std::to_string(entry - previous) + " records long, not whole columns of " +
                             std::to_string(bandCount));
        }
        // Keeps the highest entry in range, so a stray value does not become the mark for later
        // ones: after 240 and 230, an entry of 235 is still reported as before 240.
        if (entry >= kFontFirstDataRecord && entry <= end) previous = std::max(previous, entry);
    }
    return faults;
}

std::optional<std::string> FirstFontFault(const FontImage& font) {
    const std::vector<std::string> faults = FontFaults(font);
    if (faults.empty()) return std::nullopt;
    // The order of checks in FontFaults decides which fault is named.
    std::string first = faults.front();
    if (faults.size() == 2) first += " (and 1 more fault)";
    if (faults.size() > 2) first += " (and " + std::to_string(faults.size() - 1) + " more faults)";
    return first;
}

} // namespace brenix
