// What mkqbf reads: whole decimal numbers (in options and BDF sources), and the files it is given.
#pragma once

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "base/result.h"

namespace brenix::mkqbf {

// The value of a text that is one decimal number and nothing else.
inline bool ParseInt(std::string_view text, long& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// A regular file opened for reading; a folder, a device or a pipe is refused.
inline Result<std::ifstream> OpenInput(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return SystemError("cannot read " + name, errno);
    if (!S_ISREG(info.st_mode)) return Error{name + " is not a regular file"};
    std::ifstream in(name, std::ios::binary);
    if (!in) return SystemError("cannot read " + name, errno);
    return in;
}

} // namespace brenix::mkqbf
