// Starting a program as a user's shell would, in a folder of its own, without waiting for it, for the
// caller to reap: the benchmarks' way to the runner's start (tests use StartedProgram, which reaps).
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace brenix::testing {

struct SpawnOptions {
    std::filesystem::path cwd = ".";
    std::filesystem::path err =
        "/dev/null"; // where standard error goes; standard input and output are /dev/null
    int fd3 = -1;    // a descriptor the program gets as its descriptor 3
};

// The program's process id, or -1 when it could not be started. `args[0]` is looked up on PATH.
inline pid_t SpawnProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const SpawnOptions& options = {}) {
    const detail::Descriptor none(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const detail::Descriptor err(::open(options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    RunOptions run{.folder = options.cwd, .environment = env};
    if (options.fd3 >= 0) run.descriptors.emplace_back(options.fd3, 3);
    std::string why;
    return detail::StartChild(args, run, {{none.Get(), 0}, {none.Get(), 1}, {err.Get(), 2}}, nullptr, why);
}

} // namespace brenix::testing
