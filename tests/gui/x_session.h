// Programs on an X server of their own (Xvfb), as a user sees and drives them: xdotool as the user's
// hands and xwd as the eyes. A screenshot is read back into the 640 x 480 frame of colour numbers.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "hosts/replay/replay_host.h"
#include "hosts/replay/replay_script.h"
#include "machine/display.h"
#include "machine/screen_text.h"
#include "shell/shell.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/xvfb.h"

extern char** environ;

namespace brenix::gui {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous, for a loaded machine and the sanitizer build; a test that works takes a fraction of it.
inline constexpr auto kDeadline = 30s;
inline constexpr auto kToolDeadline = 10s;

inline constexpr int kWidth = machine::Display::kWidth;
inline constexpr int kHeight = machine::Display::kHeight;

inline bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The environment of this process with some variables dropped and others set.
inline std::vector<std::string> Environment(const std::vector<std::string>& drop,
                                            const std::vector<std::string>& set) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        bool dropped = false;
        for (const std::string& d : drop)
            dropped = dropped || d == name;
        for (const std::string& s : set)
            dropped = dropped || s.substr(0, s.find('=')) == name;
        if (!dropped) env.push_back(variable);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

struct Redirect {
    fs::path in = "/dev/null";
    fs::path out = "/dev/null";
    fs::path err = "/dev/null";
    int outFd = -1; // when set, standard output goes to this descriptor instead of `out`
    // The limit on the sizes of the files the program writes (ulimit -f), where one is wanted.
    std::optional<rlim_t> fileSizeLimit;
};

inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const fs::path& cwd, const Redirect& redirect) {
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = env;
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    for (auto& e : envStrings)
        envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int in = ::open(redirect.in.c_str(), O_RDONLY);
    const int out = redirect.outFd >= 0 ? redirect.outFd
                                        : ::open(redirect.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(redirect.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd)
        ::close(fd);
    if (redirect.fileSizeLimit && !testing::LimitFileSizes(*redirect.fileSizeLimit)) ::_exit(127);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// The child's wait status once it has ended, or nothing when it is still running at the deadline
// (it is then killed).
inline std::optional<int> WaitFor(pid_t pid, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        if (got < 0) return std::nullopt;
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// Waits until `done` holds, looking again every few milliseconds. False when it still does not at the
// deadline.
inline bool WaitUntil(const std::function<bool()>& done, Clock::duration limit = kDeadline) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct ToolResult {
    int status = -1; // the exit code, -1 when it did not end by itself
    std::string out;
};

// Runs a tool (xdotool, xwd) to its end and returns its standard output.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    Redirect redirect;
    redirect.outFd = pipeFds[1];
    const pid_t pid = Spawn(args, env, fs::current_path(), redirect);
    ::close(pipeFds[1]);
    ToolResult result;
    const auto end = Clock::now() + kToolDeadline;
    pollfd reader{pipeFds[0], POLLIN, 0};
    char buffer[65536];
    while (Clock::now() < end) {
        if (::poll(&reader, 1, 100) <= 0) continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.out.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    const std::optional<int> status = WaitFor(pid, end > Clock::now() ? end - Clock::now() : 0s);
    if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
    return result;
}

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<machine::Rgb> pixels;
    machine::Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t Card32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

inline int MaskShift(uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An xwd dump of a true-colour window (its header is always most significant byte first).
inline std::optional<Shot> ParseXwd(const std::string& bytes) {
    if (bytes.size() < 100) return std::nullopt;
    const uint32_t headerSize = Card32(bytes, 0);
    const uint32_t width = Card32(bytes, 16);
    const uint32_t height = Card32(bytes, 20);
    const uint32_t byteOrder = Card32(bytes, 28);
    const uint32_t bitsPerPixel = Card32(bytes, 44);
    const uint32_t bytesPerLine = Card32(bytes, 48);
    const uint32_t masks[3] = {Card32(bytes, 56), Card32(bytes, 60), Card32(bytes, 64)};
    const uint32_t colours = Card32(bytes, 76);
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if ((bitsPerPixel != 32 && bitsPerPixel != 24) ||
        start + static_cast<size_t>(bytesPerLine) * height > bytes.size()) {
        return std::nullopt;
    }
    Shot shot;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.pixels.resize(static_cast<size_t>(width) * height);
    const size_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = start + static_cast<size_t>(y) * bytesPerLine + x * step;
            uint32_t v = 0;
            for (size_t i = 0; i < step; ++i) {
                const uint32_t b = static_cast<uint8_t>(bytes[at + i]);
                v |= byteOrder == 0 ? b << (8 * i) : b << (8 * (step - 1 - i));
            }
            uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<uint8_t>((v & masks[k]) >> MaskShift(masks[k]));
            shot.pixels[static_cast<size_t>(y) * width + x] = {c[0], c[1], c[2]};
        }
    }
    return shot;
}

inline bool Same(machine::Rgb a, machine::Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline int ColourNumber(machine::Rgb rgb) {
    for (int i = 0; i < 16; ++i) {
        if (Same(machine::kPalette[i], rgb)) return i;
    }
    return -1;
}

// A screenshot read back into the frame: where the frame stands, its colour numbers, and how true
// the picture is to them.
struct Seen {
    Shot shot;
    int scale = 0;
    int borderX = 0;
    int borderY = 0;
    std::unique_ptr<machine::Display> frame = std::make_unique<machine::Display>();
    int unevenBlocks = 0; // frame pixels whose block on the screen is not one colour
    int offPalette = 0;   // frame pixels in a colour the palette lacks
    bool borderBlack = true;
    std::vector<std::string> rows;

    std::string Row(int row) const { return rows.at(static_cast<size_t>(row - 1)); }
    int At(int x, int y) const { return frame->At(x, y); }
};

// The frame scaled by a whole factor and centred, as a user sees it. Each frame pixel is read from its
// whole block, so that blurred scaling shows up.
inline std::optional<Seen> ReadFrame(Shot shot) {
    const int scale = std::min(shot.width / kWidth, shot.height / kHeight);
    if (scale < 1) return std::nullopt;
    Seen seen;
    seen.scale = scale;
    seen.borderX = (shot.width - kWidth * scale) / 2;
    seen.borderY = (shot.height - kHeight * scale) / 2;
    seen.frame->mode = machine::DisplayMode::Graphics;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int left = seen.borderX + x * scale;
            const int top = seen.borderY + y * scale;
            const machine::Rgb rgb = shot.At(left, top);
            bool even = true;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx)
                    even = even && Same(shot.At(left + dx, top + dy), rgb);
            }
            seen.unevenBlocks += even ? 0 : 1;
            const int colour = ColourNumber(rgb);
            seen.offPalette += colour < 0 ? 1 : 0;
            seen.frame->At(x, y) = static_cast<uint8_t>(colour < 0 ? 0 : colour);
        }
    }
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const bool inFrame = x >= seen.borderX && x < seen.borderX + kWidth * scale &&
                                 y >= seen.borderY && y < seen.borderY + kHeight * scale;
            if (!inFrame && !Same(shot.At(x, y), {0, 0, 0})) seen.borderBlack = false;
        }
    }
    seen.rows = machine::ReadScreenText(*seen.frame);
    seen.shot = std::move(shot);
    return seen;
}

// How a program ended, in words, for a failure's message.
inline std::string Ending(const std::optional<int>& status) {
    if (!status) return "was still running at the deadline";
    if (WIFEXITED(*status)) return "ended with exit status " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return std::string("was killed by ") + ::strsignal(WTERMSIG(*status));
    return "stopped";
}

class XServer {
public:
    explicit XServer(const fs::path& log) : xvfb_("1280x1024x24", log) {}

    // Empty when the server did not come up.
    const std::string& Display() const { return xvfb_.Display(); }
    std::vector<std::string> ToolEnvironment() const {
        return Environment({"WAYLAND_DISPLAY"}, {"DISPLAY=" + Display()});
    }

private:
    testing::Xvfb xvfb_;
};

// A program with a window named "Brenix" on the server, started with `args` and exactly `env` in
// `cwd`, under `fileSizeLimit` where one is given; its standard output and error go to `io`/stdout and
// `io`/stderr.
class WindowedProgram {
public:
    WindowedProgram(const XServer& server, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const fs::path& cwd, const fs::path& io,
                    std::optional<rlim_t> fileSizeLimit = std::nullopt)
        : server_(server), io_(io) {
        Redirect redirect;
        redirect.out = io / "stdout";
        redirect.err = io / "stderr";
        redirect.fileSizeLimit = fileSizeLimit;
        pid_ = Spawn(args, env, cwd, redirect);
    }
    ~WindowedProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // Until the program's end has been seen.
    bool Running() const { return pid_ > 0; }
    // Whether the program has ended by now (it is not reaped: Exit still tells how).
    bool Ended() const {
        siginfo_t info{};
        return pid_ > 0 &&
               ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }
    const std::string& Window() const { return window_; }

    ToolResult Xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return RunTool(args, server_.ToolEnvironment());
    }

    // The window's id, once it is there.
    bool FindWindow() {
        const auto end = Clock::now() + kDeadline;
        while (Clock::now() < end) {
            const ToolResult found = Xdotool({"search", "--onlyvisible", "--name", "^Brenix$"});
            if (found.status == 0 && !found.out.empty()) {
                window_ = found.out.substr(0, found.out.find('\n'));
                Xdotool({"windowfocus", window_});
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        int status = 0;
        const bool running = ::waitpid(pid_, &status, WNOHANG) == 0;
        ADD_FAILURE() << "no window came up; brenix is " << (running ? "still running" : "gone")
                      << "; windows named so: " << Xdotool({"search", "--name", "Brenix"}).out << "stderr:\n"
                      << testing::ReadFile(io_ / "stderr");
        return false;
    }

    bool WindowGone() const {
        const ToolResult found = Xdotool({"search", "--name", "^Brenix$"});
        return found.status != 0 && found.out.empty();
    }

    std::optional<Seen> Look() {
        const ToolResult dump = RunTool({"xwd", "-id", window_, "-silent"}, server_.ToolEnvironment());
        if (dump.status != 0) return std::nullopt;
        std::optional<Shot> shot = ParseXwd(dump.out);
        if (!shot) return std::nullopt;
        std::optional<Seen> seen = ReadFrame(std::move(*shot));
        if (seen) {
            scale_ = seen->scale;
            borderX_ = seen->borderX;
            borderY_ = seen->borderY;
        }
        return seen;
    }

    // Looks at the window until it shows what `ready` waits for.
    std::optional<Seen> WaitFor(const std::function<bool(const Seen&)>& ready, const std::string& what) {
        const auto end = Clock::now() + kDeadline;
        std::optional<Seen> last;
        while (Clock::now() < end) {
            last = Look();
            if (last && ready(*last)) return last;
            std::this_thread::sleep_for(30ms);
        }
        std::string rows;
        if (last) {
            for (const std::string& row : last->rows)
                rows += row + "\n";
        }
        ADD_FAILURE() << "the window never showed " << what << "; it showed:\n"
                      << rows << "stderr:\n"
                      << testing::ReadFile(io_ / "stderr");
        return std::nullopt;
    }

    // The user's hand on a frame pixel, through the window's scale and border as last seen.
    void Move(int frameX, int frameY) {
        Xdotool({"mousemove", "--window", window_, std::to_string(borderX_ + frameX * scale_ + scale_ / 2),
                 std::to_string(borderY_ + frameY * scale_ + scale_ / 2)});
    }
    void Click(int frameX, int frameY) {
        Move(frameX, frameY);
        Xdotool({"click", "1"});
    }
    void Type(const std::string& text) { Xdotool({"type", "--delay", "20", text}); }
    void Key(const std::string& key) { Xdotool({"key", key}); }
    void Resize(int width, int height) {
        Xdotool({"windowsize", window_, std::to_string(width), std::to_string(height)});
    }

    // Whether the program ended by itself with exit status `code`; where not, how it ended and what it
    // wrote to standard error.
    ::testing::AssertionResult EndsWith(int code, Clock::duration limit = kDeadline) {
        const std::optional<int> status = Exit(limit);
        if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == code)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "brenix " << Ending(status) << ", not with exit status " << code << "; stderr:\n"
               << testing::ReadFile(io_ / "stderr");
    }

    // The exit status once the program has ended by itself.
    std::optional<int> Exit(Clock::duration limit = kDeadline) {
        int status = 0;
        if (pid_ <= 0 || !WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit))
            return std::nullopt;
        pid_ = -1;
        return status;
    }

private:
    const XServer& server_;
    fs::path io_;
    pid_t pid_ = -1;
    std::string window_;
    int scale_ = 1;
    int borderX_ = 0;
    int borderY_ = 0;
};

inline bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The frame `script` leaves on the headless host, run in a fresh folder with the font `font`: what a
// window should show at the same point. Nothing when the script is bad.
inline std::optional<machine::Frame> ReplayFrame(const fs::path& font, const std::string& script) {
    testing::TempFolder folder("brenix-reference");
    fs::copy_file(font, folder.Work() / "system2.qbf");
    const Result<replay::Script> parsed = replay::ParseScript(script);
    if (!parsed) return std::nullopt;
    const fs::path here = fs::current_path();
    fs::current_path(folder.Work());
    auto host = std::make_unique<replay::ReplayHost>(*parsed, replay::ReplayOptions{});
    try {
        RunProgram(*host);
    } catch (const machine::HostStop&) {
        // the script ran out while the program waited, as meant
    }
    fs::current_path(here);
    return host->LastFrame();
}

} // namespace brenix::gui
