// An X server of a test's or a benchmark's own: Xvfb on a display number it picks itself (so that
// runs side by side never meet), ended with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

#include "support/spawn.h"

namespace brenix::testing {

class Xvfb {
public:
    // `screen` as Xvfb takes it ("1280x1024x24"); the server's messages go to `log`.
    Xvfb(const std::string& screen, const std::filesystem::path& log) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry)
            env.emplace_back(*entry);
        // -displayfd: the server writes the number it took there once it takes clients.
        // -noreset: by default the server starts afresh whenever its last client leaves (a tool that
        // looked at a window, a program that ended), and a program connecting meanwhile is turned away.
        pid_ =
            SpawnProgram({"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"},
                         env, {.err = log, .fd3 = fds[1]});
        ::close(fds[1]);
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pollfd reader{fds[0], POLLIN, 0};
        while (pid_ > 0 && std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
            if (::poll(&reader, 1, 100) <= 0) continue;
            char ch = 0;
            if (::read(fds[0], &ch, 1) != 1) break;
            number += ch;
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server did not come up.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace brenix::testing
