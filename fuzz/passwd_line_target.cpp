// brenix-passwd's standard input through its line reader, read line after line until it ends or fails.
//
// Each line is the input's next line, without its line end, and the input stands right after it:
// nothing past a line is taken. The end is told only once nothing is left; a line longer than
// kMaxInputLine fails with its own message, wiped, and only such a line fails.
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <sys/mman.h>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"
#include "tools/brenix-passwd/input_line.h"

namespace brenix::fuzz {
namespace {

// The standard input lives in memory, read through a descriptor of its own.
int InputFile(std::string_view bytes) {
    static const int fd = [] {
        const int made = ::memfd_create("stdin", 0);
        if (made < 0) Fail("memfd_create failed");
        return made;
    }();
    if (::ftruncate(fd, 0) != 0) Fail("cannot empty the input");
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) Fail("cannot write the input");
        done += static_cast<size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) Fail("cannot rewind the input");
    return fd;
}

} // namespace

int FuzzPasswdLine(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const int fd = InputFile(input);
    SecretString line = SecretString("left from before");
    size_t at = 0;
    for (;;) {
        const Result<bool> read = passwd::ReadInputLine(fd, line);
        const size_t end = std::min(input.find('\n', at), input.size());
        if (!read) {
            Check(end - at > passwd::kMaxInputLine, "a line within the limit failed");
            Check(read.error().message.starts_with("the password is longer than"),
                  "an overlong line's message");
            Check(line.empty(), "an overlong line was not wiped");
            return 0;
        }
        if (!*read) {
            Check(at == input.size(), "the end was told with input left");
            Check(line.empty(), "the end left a line");
            break;
        }
        Check(end - at <= passwd::kMaxInputLine, "an overlong line was taken");
        Check(std::string_view(line) == input.substr(at, end - at), "a line is not the input's line");
        at = std::min(end + 1, input.size());
        Check(::lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(at), "the reader took input past the line");
    }
    const Result<bool> again = passwd::ReadInputLine(fd, line);
    Check(again.ok() && !*again, "a read after the end gave a line");
    return 0;
}

} // namespace brenix::fuzz
