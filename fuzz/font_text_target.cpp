// A font file's bytes through DrawFontText. The input is: one byte giving the length of the text (0 to
// 15), the text, the pen position as two 16-bit little-endian values, then the font file. Drawing ends
// normally or with the report "Overflow" or "Bad record number"; nothing else.
#include <unistd.h>

#include <span>
#include <string>
#include <sys/mman.h>

#include "fonttext/font_text.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"

namespace brenix::fuzz {
namespace {

// The font lives in memory; the program opens it by a path like any other file.
struct FontFile {
    int fd = -1;
    std::string path;
};

const FontFile& TheFontFile() {
    static const FontFile file = [] {
        FontFile made;
        made.fd = ::memfd_create("font.qbf", 0);
        if (made.fd < 0) Fail("memfd_create failed");
        made.path = "/proc/self/fd/" + std::to_string(made.fd);
        return made;
    }();
    return file;
}

void ReplaceContents(int fd, std::span<const uint8_t> bytes) {
    if (::ftruncate(fd, 0) != 0) Fail("cannot empty the font file");
    size_t done = 0;
    while (done < bytes.size()) {
        const std::span<const uint8_t> rest = bytes.subspan(done);
        const ssize_t n = ::pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(done));
        if (n <= 0) Fail("cannot write the font file");
        done += static_cast<size_t>(n);
    }
}

int16_t Read16(std::span<const uint8_t> bytes) {
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

int FuzzFontText(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    if (input.empty()) return 0;
    const size_t textLength = input[0] & 0x0F;
    if (size < 1 + textLength + 4) return 0;
    const std::span<const uint8_t> textBytes = input.subspan(1, textLength);
    const std::string text(textBytes.begin(), textBytes.end());
    const int16_t x = Read16(input.subspan(1 + textLength));
    const int16_t y = Read16(input.subspan(3 + textLength));
    const size_t fontStart = 5 + textLength;
    const int colour = input[0] >> 4;

    const FontFile& font = TheFontFile();
    ReplaceContents(font.fd, input.subspan(fontStart));

    FuzzHost& host = SharedHost();
    bool reported = false;
    host.onKeyWait = [&](FuzzHost&) {
        // The only key wait is the error report's.
        Check(!reported, "a second key wait after the error report");
        reported = true;
        Check(ShowsReport({"Overflow", "Bad record number"}),
              "a key wait without the report Overflow or Bad record number");
    };
    const int exitCode = RunInProgram(host, [&] {
        SetScreenMode(kScreenMode640x480);
        OpenFontFile(font.path, fontFileNumber);
        DrawFontText(text, x, y, colour, fontFileNumber);
    });
    // The report waits for a key the host does not have: the run stops there.
    Check(reported ? exitCode == -1 : exitCode == 0, "the run ended in an unexpected way");
    return 0;
}

} // namespace brenix::fuzz
