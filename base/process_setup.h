// What every program sets up for its whole process before it does anything else.
#pragma once

namespace brenix {

// A write that would take a file past the user's size limit (ulimit -f) then fails with EFBIG, as any
// other write error does, instead of ending the process with SIGXFSZ: the program reports it, removes
// its temporary file and leaves the target as it was.
void IgnoreFileSizeSignal();

} // namespace brenix
