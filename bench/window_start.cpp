// How long brenix takes from its start to the login window on the screen of an X server, beside the
// barest SDL program that opens a window of the same size and presents one frame. Both are watched
// from outside, as a user would: the bench reads the window's pixels back from the server.
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "machine/display.h"
#include "machine/screen_text.h"
#include "support/run_program.h"
#include "support/xvfb.h"

extern char** environ;

namespace brenix::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;
// The bench's own screen, on which brenix opens its window at twice the frame's size.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The text row that holds the login prompt, the last thing the login window draws.
constexpr int kPromptRow = 12;
constexpr auto kDeadline = 20s;

// Asks the program to end and waits for it; one still running after 5 s is killed as it goes.
void Stop(testing::StartedProgram& program) {
    program.Signal(SIGTERM);
    static_cast<void>(program.Wait(5s));
}

// The environment of the bench, on the given X display and with SDL left to choose as for a user
// (the bench's other figures ask SDL for its dummy driver in this process).
std::vector<std::string> Environment(const std::string& display) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER")
            env.push_back(variable);
    }
    env.push_back("DISPLAY=" + display);
    return env;
}

// The X server the windows open on: the DISPLAY given, or an Xvfb of the bench's own.
class XScreen {
public:
    XScreen() {
        const char* given = std::getenv("DISPLAY");
        if (given != nullptr && *given != '\0') {
            name_ = given;
        } else {
            xvfb_ = std::make_unique<testing::Xvfb>(
                std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "/dev/null");
            name_ = xvfb_->Display();
        }
        if (!name_.empty()) connection_ = XOpenDisplay(name_.c_str());
        // A window may go between finding it and reading it (a program replacing its window, or
        // ending): that read fails and the next look finds what is there now.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~XScreen() {
        if (connection_ != nullptr) XCloseDisplay(connection_);
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    ::Display* Connection() const { return connection_; }
    const std::string& Name() const { return name_; }

    // The shown window of that name, or 0.
    Window Find(const std::string& title) const {
        return FindBelow(DefaultRootWindow(connection_), title, 0);
    }

    // The frame's rows [first, first + count) as the window shows them, scaled by a whole factor and
    // centred, in colour numbers (-1 for a colour off the palette); nothing when the window is gone.
    std::optional<std::vector<int>> FrameRows(Window window, int first, int count) const {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(connection_, window, &attributes) == 0) return std::nullopt;
        const int scale = std::min(attributes.width / kWidth, attributes.height / kHeight);
        if (scale < 1) return std::nullopt;
        const int left = (attributes.width - kWidth * scale) / 2;
        const int top = (attributes.height - kHeight * scale) / 2;
        XImage* image =
            XGetImage(connection_, window, left, top + scale * first, static_cast<unsigned>(scale * kWidth),
                      static_cast<unsigned>(scale * count), AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        std::vector<int> colours(static_cast<size_t>(kWidth) * count);
        for (int y = 0; y < count; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long pixel = XGetPixel(image, scale * x, scale * y);
                const auto channel = [&](unsigned long mask) {
                    int shift = 0;
                    while (mask != 0 && (mask & 1u) == 0) {
                        mask >>= 1;
                        ++shift;
                    }
                    return static_cast<uint8_t>((pixel >> shift) & mask);
                };
                const uint8_t r = channel(image->red_mask), g = channel(image->green_mask),
                              b = channel(image->blue_mask);
                int colour = -1;
                for (int i = 0; i < 16; ++i) {
                    const machine::Rgb c = machine::kPalette[i];
                    if (c.r == r && c.g == g && c.b == b) colour = i;
                }
                colours[static_cast<size_t>(y) * kWidth + x] = colour;
            }
        }
        XDestroyImage(image);
        return colours;
    }

private:
    Window FindBelow(Window parent, const std::string& title, int depth) const {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(connection_, parent, &root, &up, &children, &count) == 0) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes{};
            char* name = nullptr;
            if (XGetWindowAttributes(connection_, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && XFetchName(connection_, children[i], &name) != 0 &&
                name != nullptr && title == name) {
                found = children[i];
            }
            if (name != nullptr) XFree(name);
            // A window manager puts each window into a frame of its own.
            if (found == 0 && depth < 2) found = FindBelow(children[i], title, depth + 1);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    std::unique_ptr<testing::Xvfb> xvfb_;
    std::string name_;
    ::Display* connection_ = nullptr;
};

XScreen& Screen() {
    static XScreen screen;
    return screen;
}

bool ShowsLoginPrompt(const std::vector<int>& rows) {
    auto display = std::make_unique<machine::Display>();
    display->mode = machine::DisplayMode::Graphics;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int colour = rows[static_cast<size_t>(y) * kWidth + x];
            display->At(x, (kPromptRow - 1) * 16 + y) = static_cast<uint8_t>(colour < 0 ? 0 : colour);
        }
    }
    return machine::ReadScreenText(*display)[kPromptRow - 1].find("Login Name ? ") != std::string::npos;
}

bool AllDarkGrey(const std::vector<int>& rows) {
    for (const int colour : rows) {
        if (colour != 8) return false;
    }
    return true;
}

// Starts the program in a fresh folder with the shipped font, and times it until its window named
// `title` shows `ready` in the prompt's text row.
void TimeStart(benchmark::State& state, const std::vector<std::string>& args, const std::string& title,
               const std::function<bool(const std::vector<int>&)>& ready) {
    XScreen& screen = Screen();
    if (screen.Connection() == nullptr) {
        state.SkipWithError("no X server: set DISPLAY or install Xvfb (scripts/install-deps.sh)");
        return;
    }
    const fs::path folder = fs::temp_directory_path() / ("brenix-start-bench-" + std::to_string(::getpid()));
    const std::vector<std::string> env = Environment(screen.Name());
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(BRENIX_SHIPPED_FONT, folder / "system2.qbf");
        // The last run's window is gone before this one starts.
        while (screen.Find(title) != 0)
            std::this_thread::sleep_for(1ms);
        state.ResumeTiming();

        testing::StartedProgram program(args, {.folder = folder, .environment = env});
        bool shown = false;
        const auto end = Clock::now() + kDeadline;
        while (program.Started() && !shown && Clock::now() < end) {
            if (const Window window = screen.Find(title); window != 0) {
                const auto rows = screen.FrameRows(window, (kPromptRow - 1) * 16, 16);
                shown = rows && ready(*rows);
            }
            if (!shown) std::this_thread::sleep_for(1ms);
        }

        state.PauseTiming();
        Stop(program);
        if (!shown) state.SkipWithError(("no window came up: " + args[0]).c_str());
        state.ResumeTiming();
        if (!shown) break;
    }
    fs::remove_all(folder);
}

void StartToLoginWindow(benchmark::State& state) {
    TimeStart(state, {BRENIX_PROGRAM, "--here"}, "Brenix", ShowsLoginPrompt);
}

void StartBaselineBareWindow(benchmark::State& state) {
    TimeStart(state, {BRENIX_BARE_WINDOW, std::to_string(2 * kWidth), std::to_string(2 * kHeight)},
              "Bare window", AllDarkGrey);
}

BENCHMARK(StartToLoginWindow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(StartBaselineBareWindow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
} // namespace brenix::bench
