// Starting a program as a user's shell would, in a folder of its own, without waiting for it.
#pragma once

#include <fcntl.h>
#include <spawn.h>

#include <filesystem>
#include <string>
#include <vector>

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
    std::vector<std::string> argStrings = args, envStrings = env;
    std::vector<char*> argv, envp;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    for (std::string& variable : envStrings)
        envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace brenix::testing
