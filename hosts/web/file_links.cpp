// The browser's file systems have no hard links, and say so with an error no caller expects. Here
// link() says "not supported" instead, so that a caller falls back to what the file system can do (a
// new file is then put in place by a rename, after checking the name is free).
#include <cerrno>

extern "C" int link( // NOLINT(readability-identifier-naming): the C library's name
    const char* from, const char* to) {
    static_cast<void>(from);
    static_cast<void>(to);
    errno = ENOTSUP;
    return -1;
}
