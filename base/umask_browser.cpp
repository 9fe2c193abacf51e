#include "base/umask.h"

namespace brenix {

// The browser's file system applies no mask to what open() makes, and its umask() reports 0777: a new
// file gets the mode asked for, as open() would give it there.
mode_t CurrentUmask() {
    return 0;
}

} // namespace brenix
