// Running the built programs and the tools as a user's shell would: the arguments as given, never
// through a shell; exactly the environment given; a folder to run in; standard input from a file; and a
// time limit past which a hung program is ended and said to be, so that a failing test tells why
// instead of hanging. RunProgram runs a program to its end; StartedProgram starts one and leaves it
// running, for tests that drive, stop or kill it meanwhile, and starts one on a terminal of its own.
//
// Header-only, so that the benchmarks, which include these helpers without the tests' libraries, can
// use it too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace brenix::testing {

// Generous, for a loaded machine and the sanitizer build: a program that works takes a fraction of it.
inline constexpr std::chrono::milliseconds kTimeLimit = std::chrono::seconds(120);

// The environment a user's shell gives a program, without what this test was started with: PATH (the
// test's own, so that the tools are found where they are installed) and the sanitizers' settings, which
// belong to the build and not to the user. HOME, DISPLAY and the like a test adds where its program needs
// them (WithVariables).
inline std::vector<std::string> CleanEnvironment() {
    const char* path = std::getenv("PATH");
    std::vector<std::string> environment = {std::string("PATH=") +
                                            (path != nullptr && *path != '\0' ? path : "/usr/bin:/bin")};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name); value != nullptr)
            environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

// `environment` with each of `variables` ("NAME=value") in place of the variable of its name.
inline std::vector<std::string> WithVariables(std::vector<std::string> environment,
                                              const std::vector<std::string>& variables) {
    for (const std::string& variable : variables) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(environment, [&](const std::string& given) { return given.starts_with(name); });
        environment.push_back(variable);
    }
    return environment;
}

// Where a shell with `environment` finds the program `name`: `name` itself when it holds a '/', else the
// first executable file of that name in the folders of its PATH. Empty when there is none.
inline std::string FindProgram(const std::string& name, const std::vector<std::string>& environment) {
    if (name.find('/') != std::string::npos) return name;
    std::string folders;
    for (const std::string& variable : environment) {
        if (variable.starts_with("PATH=")) folders = variable.substr(5);
    }
    std::istringstream in(folders);
    for (std::string folder; std::getline(in, folder, ':');) {
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

struct RunOptions {
    std::filesystem::path folder = "."; // where the program runs
    // Standard input, read from a file holding these bytes; /dev/null when there are none.
    std::optional<std::string> input = std::nullopt;
    std::vector<std::string> environment = CleanEnvironment(); // all the program gets
    // From the start, for RunProgram and StartedProgram::Finish: a program still running then is
    // killed, and its result says so.
    std::chrono::milliseconds timeLimit = kTimeLimit;
    // Runs in the child just before the program starts, for limits and a change of user: it may only
    // make system calls.
    std::function<void()> inChild = nullptr;
    // Descriptors of the test's handed to the program: {the test's, the number the program knows it
    // by}, in place of what the runner puts there (Xvfb's -displayfd 3, standard error to a log).
    std::vector<std::pair<int, int>> descriptors = {};
};

// How a program ended and what it wrote.
struct RunResult {
    int status = -1;           // the exit status; -1 when the program did not exit by itself
    int signal = 0;            // the signal that ended it; 0 when none did
    bool timedOut = false;     // it was still running at its time limit, and was killed
    std::string notStarted;    // why it could not be started; empty when it was
    std::string out;           // standard output
    std::string err;           // standard error
    long peakResidentKib = -1; // the most memory it held at once, as the kernel counts it

    bool ExitedWith(int code) const { return notStarted.empty() && signal == 0 && status == code; }
};

// How the run ended, in words, with the ends of its output: for a failure's message.
inline std::string Describe(const RunResult& result) {
    if (!result.notStarted.empty()) return "could not be started: " + result.notStarted;
    std::string text;
    if (result.timedOut) {
        text = "was still running at its time limit and was killed";
    } else if (result.signal != 0) {
        text =
            "was killed by signal " + std::to_string(result.signal) + " (" + ::strsignal(result.signal) + ")";
    } else {
        text = "exited with status " + std::to_string(result.status);
    }
    const auto tail = [](const std::string& name, const std::string& output) {
        constexpr size_t kTail = 2000;
        if (output.empty()) return "; nothing on " + name;
        if (output.size() <= kTail) return "; " + name + ":\n" + output;
        return "; " + name + ", its last " + std::to_string(kTail) + " bytes:\n" +
               output.substr(output.size() - kTail);
    };
    return text + tail("standard error", result.err) + tail("standard output", result.out);
}

inline std::ostream& operator<<(std::ostream& out, const RunResult& result) {
    return out << Describe(result);
}

namespace detail {

using Clock = std::chrono::steady_clock;

// A descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { Close(); }

    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A file in memory holding `bytes`, read from its start; /dev/null without them.
inline Descriptor InputFile(const std::optional<std::string>& bytes) {
    if (!bytes) return Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Descriptor file(::memfd_create("input", MFD_CLOEXEC));
    for (size_t done = 0; file.Get() >= 0 && done < bytes->size();) {
        const std::string_view rest = std::string_view(*bytes).substr(done);
        const ssize_t wrote = ::write(file.Get(), rest.data(), rest.size());
        if (wrote < 0 && errno != EINTR) return Descriptor();
        done += wrote > 0 ? static_cast<size_t>(wrote) : 0;
    }
    if (file.Get() >= 0) ::lseek(file.Get(), 0, SEEK_SET);
    return file;
}

// All that a file holds, read without moving its offset (which a program writing it shares).
inline std::string Contents(const Descriptor& file) {
    std::string contents;
    char buffer[65536];
    for (off_t at = 0; file.Get() >= 0;) {
        const ssize_t got = ::pread(file.Get(), buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        contents.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    return contents;
}

// Ends a child that could not become the program, telling its parent why through `report`.
[[noreturn]] inline void FailInChild(int report) {
    const int errnum = errno;
    const ssize_t wrote = ::write(report, &errnum, sizeof errnum);
    static_cast<void>(wrote);
    ::_exit(127);
}

// Starts `arguments` in a child with the descriptors `plumbing` ({the test's, the program's}, before
// those of `options`) and returns its pid, or -1 with `why` said. With `terminal`, the child gets a new
// pseudo-terminal as its standard input, output and error, and `*terminal` the other end of it.
inline pid_t StartChild(const std::vector<std::string>& arguments, const RunOptions& options,
                        std::vector<std::pair<int, int>> plumbing, int* terminal, std::string& why) {
    const std::string program = arguments.empty() ? "" : FindProgram(arguments[0], options.environment);
    if (program.empty()) {
        why =
            arguments.empty() ? "no program was named" : arguments[0] + ": there is no such program on PATH";
        return -1;
    }
    // Everything the child uses is made here: between fork and exec only system calls are safe.
    std::vector<std::string> argumentStrings = arguments;
    std::vector<std::string> environmentStrings = options.environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
    argv.reserve(argumentStrings.size() + 1); // and the null that ends it
    envp.reserve(environmentStrings.size() + 1);
    for (std::string& argument : argumentStrings)
        argv.push_back(argument.data());
    for (std::string& variable : environmentStrings)
        envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    for (const auto& given : options.descriptors) {
        std::erase_if(plumbing, [&](const auto& planned) { return planned.second == given.second; });
        plumbing.push_back(given);
    }
    int highest = 2;
    for (const auto& pair : plumbing)
        highest = std::max(highest, pair.second);
    // Each descriptor is first copied above every number they are to take, so that none is overwritten
    // before it has been handed over.
    std::vector<Descriptor> copies;
    for (auto& pair : plumbing) {
        copies.emplace_back(::fcntl(pair.first, F_DUPFD_CLOEXEC, highest + 1));
        if (copies.back().Get() < 0) {
            why = "cannot hand over descriptor " + std::to_string(pair.first) + ": " + std::strerror(errno);
            return -1;
        }
        pair.first = copies.back().Get();
    }
    const std::string folder = options.folder.string();
    const auto cannot = [&](int errnum) {
        why = "cannot run " + program + " in the folder " + folder + ": " + std::strerror(errnum);
        return pid_t{-1};
    };

    pid_t pid = -1;
    if (terminal == nullptr && !options.inChild) {
        // Without a copy of the test's address space, which the sanitizers make large and slow to copy.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        for (const auto& pair : plumbing)
            posix_spawn_file_actions_adddup2(&actions, pair.first, pair.second);
        // Nothing else of the test's reaches the program, whatever other threads have open meanwhile.
        posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
        const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? pid : cannot(error);
    }

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return cannot(errno);
    pid = terminal != nullptr ? ::forkpty(terminal, nullptr, nullptr, nullptr) : ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) FailInChild(report[1]);
        for (const auto& pair : plumbing) {
            if (::dup2(pair.first, pair.second) < 0) FailInChild(report[1]);
        }
        ::close_range(static_cast<unsigned>(highest) + 1, ~0U, CLOSE_RANGE_CLOEXEC);
        if (options.inChild) options.inChild();
        ::execve(program.c_str(), argv.data(), envp.data());
        FailInChild(report[1]);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return cannot(forkError);
    }
    // The report's end closes with the exec; a failure comes first.
    int errnum = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &errnum, sizeof errnum);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof errnum)) return pid;
    ::waitpid(pid, nullptr, 0);
    return cannot(errnum);
}

// A descriptor that turns readable once the child `pid` has ended. (Debian 12's header declares
// pidfd_open without C linkage, so the system call is made directly.)
inline Descriptor WatchEnd(pid_t pid) {
    return Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// Reaps the ended child `pid` into `result`.
inline void Reap(pid_t pid, RunResult& result) {
    int status = 0;
    rusage usage{};
    pid_t got = -1;
    do {
        got = ::wait4(pid, &status, 0, &usage);
    } while (got < 0 && errno == EINTR);
    if (got != pid) return;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakResidentKib = usage.ru_maxrss;
}

// Milliseconds until `deadline` for poll(), rounded up; 0 once it has passed.
inline int MillisecondsTo(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

} // namespace detail

// Runs a program (`arguments[0]`, looked for on the PATH of its environment unless it holds a '/') to
// its end, or to its time limit. Its standard output and error are caught on pipes, both read as they
// fill, so that no amount of output stalls it, and a limit on file sizes in the child cannot cut them.
inline RunResult RunProgram(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    using detail::Descriptor;
    RunResult result;
    const auto deadline = detail::Clock::now() + options.timeLimit;
    std::array<Descriptor, 2> readers;
    pid_t pid = -1;
    {
        std::array<Descriptor, 2> writers;
        for (size_t i = 0; i < 2; ++i) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                result.notStarted = std::string("no pipe: ") + std::strerror(errno);
                return result;
            }
            readers[i] = Descriptor(ends[0]);
            writers[i] = Descriptor(ends[1]);
        }
        const Descriptor input = detail::InputFile(options.input);
        pid = detail::StartChild(arguments, options,
                                 {{input.Get(), 0}, {writers[0].Get(), 1}, {writers[1].Get(), 2}}, nullptr,
                                 result.notStarted);
    }
    if (pid < 0) return result;

    const Descriptor ended = detail::WatchEnd(pid);
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    std::array<pollfd, 3> watched{pollfd{readers[0].Get(), POLLIN, 0}, pollfd{readers[1].Get(), POLLIN, 0},
                                  pollfd{ended.Get(), POLLIN, 0}};
    // Without a descriptor for its end, the end of its output is taken for it.
    bool running = ended.Get() >= 0;
    while (running || watched[0].fd >= 0 || watched[1].fd >= 0) {
        const int wait = detail::MillisecondsTo(deadline);
        if (wait == 0) {
            // Output a program's own children still hold open is no reason to wait on.
            if (running) {
                ::kill(pid, SIGKILL);
                result.timedOut = true;
            }
            break;
        }
        if (::poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) break;
        for (size_t i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                watched[i].fd = -1;
            }
        }
        if (watched[2].fd >= 0 && watched[2].revents != 0) {
            running = false;
            watched[2].fd = -1;
        }
    }
    detail::Reap(pid, result);
    return result;
}

// A program started and left running: its standard output and error go to files in memory, which
// never fill, and can be read while it runs. It is killed, if it still runs, when the object goes.
class StartedProgram {
public:
    explicit StartedProgram(const std::vector<std::string>& arguments, const RunOptions& options = {})
        : StartedProgram(arguments, options, false) {}

    // On a pseudo-terminal of its own, as its standard input, output and error: what it shows and
    // what is typed at it go through Terminal(). `options.input` is not used.
    static StartedProgram OnTerminal(const std::vector<std::string>& arguments,
                                     const RunOptions& options = {}) {
        return StartedProgram(arguments, options, true);
    }

    StartedProgram(StartedProgram&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), deadline_(other.deadline_), ended_(std::move(other.ended_)),
          out_(std::move(other.out_)), err_(std::move(other.err_)), terminal_(std::move(other.terminal_)),
          result_(std::move(other.result_)) {}
    StartedProgram& operator=(StartedProgram&&) = delete;
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram() {
        if (pid_ > 0 && !result_) {
            ::kill(pid_, SIGKILL);
            RunResult ignored;
            detail::Reap(pid_, ignored);
        }
    }

    bool Started() const { return pid_ > 0; }
    // Its process id, for signals and /proc; -1 when it could not be started.
    pid_t Pid() const { return pid_; }
    // The end of the pseudo-terminal of a program started OnTerminal.
    int Terminal() const { return terminal_.Get(); }

    // Sends `signal` to the program while it has not been waited for.
    void Signal(int signal) const {
        if (pid_ > 0 && !result_) ::kill(pid_, signal);
    }

    // Whether it has ended by now (Wait still tells how).
    bool Ended() const {
        if (result_) return true;
        pollfd end{ended_.Get(), POLLIN, 0};
        return ::poll(&end, 1, 0) > 0;
    }

    // What it has written so far.
    std::string Out() const { return detail::Contents(out_); }
    std::string Err() const { return detail::Contents(err_); }

    // How it ended, once it has, waiting up to `limit` for that; nothing while it still runs.
    std::optional<RunResult> Wait(std::chrono::milliseconds limit) {
        if (!result_) {
            const auto deadline = detail::Clock::now() + limit;
            pollfd end{ended_.Get(), POLLIN, 0};
            for (;;) {
                const int ready = ::poll(&end, 1, detail::MillisecondsTo(deadline));
                if (ready > 0) break;
                if (ready == 0 || errno != EINTR) return std::nullopt;
            }
            RunResult result;
            detail::Reap(pid_, result);
            result_ = result;
        }
        result_->out = Out();
        result_->err = Err();
        return result_;
    }

    // How it ended, waiting for that up to its time limit; a program still running then is killed.
    RunResult Finish() {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - detail::Clock::now());
        if (std::optional<RunResult> result = Wait(std::max(left, std::chrono::milliseconds(0))))
            return *result;
        ::kill(pid_, SIGKILL);
        RunResult result;
        detail::Reap(pid_, result);
        result.timedOut = true;
        result_ = result;
        return *Wait(std::chrono::milliseconds(0));
    }

private:
    StartedProgram(const std::vector<std::string>& arguments, const RunOptions& options, bool onTerminal)
        : deadline_(detail::Clock::now() + options.timeLimit) {
        RunResult failed;
        std::vector<std::pair<int, int>> plumbing;
        const detail::Descriptor input = detail::InputFile(options.input);
        int terminal = -1;
        if (!onTerminal) {
            out_ = detail::Descriptor(::memfd_create("stdout", MFD_CLOEXEC));
            err_ = detail::Descriptor(::memfd_create("stderr", MFD_CLOEXEC));
            plumbing = {{input.Get(), 0}, {out_.Get(), 1}, {err_.Get(), 2}};
        }
        pid_ = detail::StartChild(arguments, options, plumbing, onTerminal ? &terminal : nullptr,
                                  failed.notStarted);
        terminal_ = detail::Descriptor(terminal);
        if (pid_ > 0) ended_ = detail::WatchEnd(pid_);
        if (pid_ > 0 && ended_.Get() < 0) {
            failed.notStarted = std::string("cannot watch for its end: ") + std::strerror(errno);
            ::kill(pid_, SIGKILL);
            RunResult ignored;
            detail::Reap(pid_, ignored);
        }
        if (pid_ <= 0 || ended_.Get() < 0) {
            pid_ = -1;
            result_ = failed;
        }
    }

    pid_t pid_ = -1;
    detail::Clock::time_point deadline_;
    detail::Descriptor ended_; // readable once the program has ended
    detail::Descriptor out_;
    detail::Descriptor err_;
    detail::Descriptor terminal_;
    std::optional<RunResult> result_; // once it has been waited for
};

} // namespace brenix::testing
