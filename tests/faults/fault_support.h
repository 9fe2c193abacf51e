// What the fault tests share: fresh folders, files read and written whole, and the built programs run
// as child processes with their output caught.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "support/files.h"

namespace brenix::faults {

namespace fs = std::filesystem;

using testing::FilesIn;
using testing::Lines;
using testing::ReadFile;
using testing::WriteFile;

// A fresh folder (see TempFolder) whose root is open to all, so that a child that gave up root can
// still reach `Work()` and `Io()`.
class Folder : public testing::TempFolder {
public:
    explicit Folder(const char* what) : TempFolder(std::string("brenix-") + what) { OpenToAll(); }
};

struct ChildOutcome {
    int status = -1; // the exit status, or -1 when the child did not exit by itself
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
    std::string extra; // what it wrote on descriptor 3
};

// Runs `args` (the program first) in `workDir` with standard input from `stdinPath`, standard output,
// standard error and descriptor 3 on pipes, so that a limit on file sizes in the child cannot cut them.
// `inChild` runs in the child just before the program starts (for limits and a change of user); it
// must only make system calls. For a process that has no other threads.
inline ChildOutcome RunChild(const std::vector<std::string>& args, const fs::path& workDir,
                             const fs::path& stdinPath, const std::function<void()>& inChild = {}) {
    std::vector<std::string> argvStrings = args;
    std::vector<char*> argv;
    for (auto& arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::array<std::array<int, 2>, 3> pipes{};
    for (auto& p : pipes) {
        if (::pipe2(p.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    // Descriptor 3 is opened again by name (/dev/fd/3), which a child that gave up root may only do
    // when the pipe lets everyone write.
    ::fchmod(pipes[2][1], 0666);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int inFd = ::open(stdinPath.c_str(), O_RDONLY);
        if (inFd < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(127);
        ::dup2(inFd, 0);
        for (int i = 0; i < 3; ++i)
            ::dup2(pipes[static_cast<size_t>(i)][1], i + 1); // dup2 clears close-on-exec
        if (inChild) inChild();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    for (auto& p : pipes)
        ::close(p[1]);
    ChildOutcome outcome;
    std::array<std::string*, 3> sinks{&outcome.out, &outcome.err, &outcome.extra};
    std::array<pollfd, 3> fds{};
    for (size_t i = 0; i < 3; ++i)
        fds[i] = {pipes[i][0], POLLIN, 0};
    int open = 3;
    while (pid > 0 && open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid) {
        if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
    }
    return outcome;
}

} // namespace brenix::faults
