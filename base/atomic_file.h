// Replacing a file so that a reader only ever sees the old file or the whole new one, and a failure
// leaves the old one as it was: the new contents go to a file of a unique name beside the target,
// which is flushed and then renamed over it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.h"

namespace brenix {

struct ReplaceOptions {
    // The mode of a new file, as the user's file mode creation mask allows it. An existing target keeps
    // its own mode (and, where allowed, its owner).
    mode_t newFileMode = 0644;
    // Never replace: fail with errno EEXIST when the target exists (a link to nothing counts).
    bool mustBeNew = false;
};

// Writes the new file through `write`, given its descriptor, then puts it in place. A target that
// exists and is not a regular file (a folder, a device, a pipe, a symbolic link) is refused before
// anything is written. On any failure the temporary file is removed and the target is untouched.
Status ReplaceFileWith(const std::string& path, const ReplaceOptions& options,
                       const std::function<Status(int fd)>& write);
Status ReplaceFile(const std::string& path, std::string_view contents, const ReplaceOptions& options = {});

// ReplaceFile for a program's output files, its error worded "cannot write PATH: why": a refused target
// in the refusal's own words, a failed call in the system's.
Status ReplaceOutputFile(const std::string& path, std::string_view contents,
                         const ReplaceOptions& options = {});

// Writes all of `bytes` to `fd`, going on after interrupted or short writes.
Status WriteAll(int fd, std::string_view bytes);

// What the name of a temporary file holds after the target's name: with the leading dot, a name no user
// gives a copy of their own (".accounts.dat.brenix-new-Ab12Cd" for "accounts.dat").
constexpr std::string_view kTemporaryMarker = ".brenix-new-";

// The prefix of the temporary files made for `path` (the folder, a dot, the target's name and
// kTemporaryMarker), so that leftovers of a killed writer can be found.
std::string TemporaryPrefix(const std::string& path);

// True when `entry`, a name in the folder of `path`, is exactly a temporary file's name for `path`:
// TemporaryPrefix's last part and the six letters or digits that make it unique.
bool IsTemporaryName(const std::string& path, std::string_view entry);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

} // namespace brenix
