/*
 * Tests the type bits of a mode in turn; block and character devices fall through to the last
 * name.
 */
#include "base/file_kind.h"

#include <sys/stat.h>

namespace brenix {

std::string FileKindName(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISLNK(mode)  ? "a symbolic link"
           : S_ISFIFO(mode) ? "a pipe"
           : S_ISSOCK(mode) ? "a socket"
                            : "a device";
}

} // namespace brenix
