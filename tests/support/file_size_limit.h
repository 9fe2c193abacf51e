// A limit on the sizes of the files a program writes, as `ulimit -f` sets it in a user's shell.
#pragma once

#include <signal.h>

#include <sys/resource.h>

namespace brenix::testing {

// Limits the calling process to files of `bytes`, and puts the signal a write past the limit raises
// back to its default, so that what happens then is the program's own doing and not something it
// inherited from the test. Only system calls: for a child between fork and exec. False when either
// could not be set.
inline bool LimitFileSizes(rlim_t bytes) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    const rlimit limit{bytes, bytes};
    return ::sigaction(SIGXFSZ, &byDefault, nullptr) == 0 && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace brenix::testing
