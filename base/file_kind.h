// Naming what a file is, for a message that says why it was refused.
#pragma once

#include <string>
#include <sys/types.h>

namespace brenix {

// What a file that is no regular file is: "a folder", "a symbolic link", "a pipe", "a socket" or
// "a device".
std::string FileKindName(mode_t mode);

} // namespace brenix
