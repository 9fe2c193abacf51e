// The file mode creation mask, as the file system in use applies it.
#pragma once

#include <sys/types.h>

namespace brenix {

// The process's mask, read without changing it where the system tells it.
mode_t CurrentUmask();

} // namespace brenix
