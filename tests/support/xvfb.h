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

#include "support/run_program.h"

namespace brenix::testing {

class Xvfb {
public:
    // `screen` as Xvfb takes it ("1280x1024x24"); the server's messages go to `log`.
    Xvfb(const std::string& screen, const std::filesystem::path& log) : server_(Start(screen, log)) {
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pollfd reader{displayNumber_.Get(), POLLIN, 0};
        while (server_.Started() && std::chrono::steady_clock::now() < end &&
               number.find('\n') == std::string::npos) {
            if (::poll(&reader, 1, 100) <= 0) continue;
            char ch = 0;
            if (::read(displayNumber_.Get(), &ch, 1) != 1) break;
            number += ch;
        }
        displayNumber_.Close();
        if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() {
        server_.Signal(SIGTERM);
        server_.Wait(std::chrono::seconds(10)); // and killed when it takes longer
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server did not come up.
    const std::string& Display() const { return display_; }

private:
    StartedProgram Start(const std::string& screen, const std::filesystem::path& log) {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) return StartedProgram({});
        displayNumber_ = detail::Descriptor(fds[0]);
        const detail::Descriptor writer(fds[1]);
        const detail::Descriptor logFile(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        // -displayfd: the server writes the number it took there once it takes clients.
        // -noreset: by default the server starts afresh whenever its last client leaves (a tool that
        // looked at a window, a program that ended), and a program connecting meanwhile is turned away.
        return StartedProgram(
            {"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"},
            {.descriptors = {{logFile.Get(), 2}, {writer.Get(), 3}}});
    }

    detail::Descriptor displayNumber_; // what the server writes its number to
    StartedProgram server_;
    std::string display_;
};

} // namespace brenix::testing
