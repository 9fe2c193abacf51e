// Programs on an X server of their own (Xvfb), as a user sees and drives them: xdotool as the user's
// hands and xwd as the eyes. A screenshot is read back into the 640 x 480 frame of colour numbers.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/replay/replay_host.h"
#include "machine/display.h"
#include "machine/screen_text.h"
#include "script/replay_script.h"
#include "shell/shell.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/xvfb.h"

namespace brenix::gui {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous, for a loaded machine and the sanitizer build; a test that works takes a fraction of it.
inline constexpr auto kDeadline = 30s;
inline constexpr auto kToolDeadline = 10s;

inline constexpr int kWidth = machine::Display::kWidth;
inline constexpr int kHeight = machine::Display::kHeight;

// Whether a user's shell finds the program `name`.
inline bool OnPath(const std::string& name) {
    return !testing::FindProgram(name, testing::CleanEnvironment()).empty();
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

class XServer {
public:
    explicit XServer(const fs::path& log) : xvfb_("1280x1024x24", log) {}

    // Empty when the server did not come up.
    const std::string& Display() const { return xvfb_.Display(); }
    // A user's environment on this server.
    std::vector<std::string> ToolEnvironment() const {
        return testing::WithVariables(testing::CleanEnvironment(), {"DISPLAY=" + Display()});
    }

    // Runs a tool (xdotool, xwd) on the server to its end.
    testing::RunResult RunTool(const std::vector<std::string>& args) const {
        return testing::RunProgram(args, {.environment = ToolEnvironment(), .timeLimit = kToolDeadline});
    }

private:
    testing::Xvfb xvfb_;
};

// A program with a window named "Brenix" on the server, started with `args` and exactly `env` in
// `cwd`, under `fileSizeLimit` where one is given; `onTerminal`: on a pseudo-terminal of its own, as
// from a terminal window (what it writes is then not kept).
class WindowedProgram {
public:
    WindowedProgram(const XServer& server, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const fs::path& cwd,
                    std::optional<rlim_t> fileSizeLimit = std::nullopt, bool onTerminal = false)
        : server_(server),
          program_(onTerminal ? testing::StartedProgram::OnTerminal(args, Options(env, cwd, fileSizeLimit))
                              : testing::StartedProgram(args, Options(env, cwd, fileSizeLimit))) {}

    pid_t Pid() const { return program_.Pid(); }
    void Signal(int signal) const { program_.Signal(signal); }
    // Whether the program has ended by now (Exit still tells how).
    bool Ended() const { return program_.Ended(); }
    // What it has written so far.
    std::string Out() const { return program_.Out(); }
    std::string Err() const { return program_.Err(); }
    const std::string& Window() const { return window_; }

    testing::RunResult Xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return server_.RunTool(args);
    }

    // The window's id, once it is there.
    bool FindWindow() {
        const auto end = Clock::now() + kDeadline;
        while (Clock::now() < end) {
            const testing::RunResult found = Xdotool({"search", "--onlyvisible", "--name", "^Brenix$"});
            if (found.status == 0 && !found.out.empty()) {
                window_ = found.out.substr(0, found.out.find('\n'));
                Xdotool({"windowfocus", window_});
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no window came up; brenix is " << (Ended() ? "gone" : "still running")
                      << "; windows named so: " << Xdotool({"search", "--name", "Brenix"}).out << "stderr:\n"
                      << Err();
        return false;
    }

    bool WindowGone() const {
        const testing::RunResult found = Xdotool({"search", "--name", "^Brenix$"});
        return found.status != 0 && found.out.empty();
    }

    std::optional<Seen> Look() {
        const testing::RunResult dump = server_.RunTool({"xwd", "-id", window_, "-silent"});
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
                      << Err();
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
        return Exited(Exit(limit), code);
    }

    // Whether `ended` is an end with exit status `code`; where not, how it went.
    ::testing::AssertionResult Exited(const std::optional<testing::RunResult>& ended, int code) const {
        if (ended && ended->ExitedWith(code)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "brenix " << Ending(ended) << ", not with exit status " << code;
    }

    // How the program ended, or that it had not yet, with what it wrote: for a failure's message.
    std::string Ending(const std::optional<testing::RunResult>& ended) const {
        return ended ? testing::Describe(*ended) : "was still running at the deadline; stderr:\n" + Err();
    }

    // How the program ended, once it has ended by itself within `limit`.
    std::optional<testing::RunResult> Exit(Clock::duration limit = kDeadline) {
        return program_.Wait(std::chrono::ceil<std::chrono::milliseconds>(limit));
    }

private:
    static testing::RunOptions Options(const std::vector<std::string>& env, const fs::path& cwd,
                                       std::optional<rlim_t> fileSizeLimit) {
        testing::RunOptions options{.folder = cwd, .environment = env};
        if (fileSizeLimit) {
            options.inChild = [bytes = *fileSizeLimit] {
                if (!testing::LimitFileSizes(bytes)) ::_exit(127);
            };
        }
        return options;
    }

    const XServer& server_;
    testing::StartedProgram program_;
    std::string window_;
    int scale_ = 1;
    int borderX_ = 0;
    int borderY_ = 0;
};

// The frame `script` leaves on the headless host, run in a fresh folder with the font `font`: what a
// window should show at the same point. Nothing when the script is bad.
inline std::optional<hosts::Frame> ReplayFrame(const fs::path& font, const std::string& script) {
    testing::TempFolder folder("brenix-reference");
    fs::copy_file(font, folder.Work() / "system2.qbf");
    const Result<script::Script> parsed = script::ParseScript(script);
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
