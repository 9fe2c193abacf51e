// The X server the bench's windows open on, looked at from outside as a user would: windows found by
// their title and their pixels read back from the server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/display.h"
#include "machine/screen_text.h"
#include "support/run_program.h"
#include "support/xvfb.h"

extern char** environ;

namespace brenix::bench {

using namespace std::chrono_literals;

inline constexpr int kWidth = machine::Display::kWidth;
inline constexpr int kHeight = machine::Display::kHeight;
// The bench's own screen: room for brenix's window at three times the frame's size and a bare
// program's window of the same size beside it, so that neither hides the other.
inline constexpr int kScreenWidth = 3900;
inline constexpr int kScreenHeight = 1500;

// The brenix the window figures measure: the build's own, or the one `--brenix=PATH` names (an earlier
// build, for figures before a change).
inline std::string& BrenixProgram() {
    static std::string program = BRENIX_PROGRAM;
    return program;
}

// Asks the program to end and waits for it; one still running after 5 s is killed as it goes.
inline void Stop(testing::StartedProgram& program) {
    program.Signal(SIGTERM);
    static_cast<void>(program.Wait(5s));
}

// The environment of the bench, on the given X display and with SDL left to choose as for a user
// (the bench's other figures ask SDL for its dummy driver in this process).
inline std::vector<std::string> Environment(const std::string& display) {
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

    // The shown window of that name, or 0; with `other`, one that is not that window.
    Window Find(const std::string& title, Window other = 0) const {
        return FindBelow(DefaultRootWindow(connection_), title, 0, other);
    }

    // The frame's offset and whole scale in a window.
    struct Placement {
        int left = 0;
        int top = 0;
        int scale = 0;
    };

    // The frame's rows [first, first + count) as the window shows them, scaled by a whole factor and
    // centred (or where `at` says), in colour numbers (-1 for a colour off the palette); nothing when
    // the window is gone.
    std::optional<std::vector<int>> FrameRows(Window window, int first, int count,
                                              std::optional<Placement> at = std::nullopt) const {
        if (!at) at = Place(window);
        if (!at) return std::nullopt;
        const int scale = at->scale;
        const int left = at->left;
        const int top = at->top;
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

    // Waits, at most `limit`, until no shown window has that name. False when one still has.
    bool WaitUntilGone(const std::string& title, std::chrono::steady_clock::duration limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Find(title) != 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The text of the frame's text row `row` (1 to 30) as the window shows it; empty when it is gone.
    std::string RowText(Window window, int row, std::optional<Placement> at = std::nullopt) const {
        const auto rows = FrameRows(window, (row - 1) * 16, 16, at);
        if (!rows) return "";
        auto display = std::make_unique<machine::Display>();
        display->mode = machine::DisplayMode::Graphics;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int colour = (*rows)[static_cast<size_t>(y) * kWidth + x];
                display->At(x, (row - 1) * 16 + y) = static_cast<uint8_t>(colour < 0 ? 0 : colour);
            }
        }
        return machine::ReadScreenText(*display)[static_cast<size_t>(row - 1)];
    }

    // The window's pixels in the rectangle, as the server's 32-bit words; nothing when it is gone.
    std::optional<std::vector<uint32_t>> Grab(Window window, int x, int y, int width, int height) const {
        XImage* image = XGetImage(connection_, window, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        std::vector<uint32_t> pixels;
        if (image->bits_per_pixel == 32) {
            pixels.resize(static_cast<size_t>(width) * height);
            for (int row = 0; row < height; ++row) {
                std::memcpy(&pixels[static_cast<size_t>(row) * width],
                            image->data + row * image->bytes_per_line, static_cast<size_t>(width) * 4);
            }
        }
        XDestroyImage(image);
        if (pixels.empty()) return std::nullopt;
        return pixels;
    }

    // The frame's offset and whole scale in the window, centred in it.
    std::optional<Placement> Place(Window window) const {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(connection_, window, &attributes) == 0) return std::nullopt;
        const int scale = std::min(attributes.width / kWidth, attributes.height / kHeight);
        if (scale < 1) return std::nullopt;
        return Placement{(attributes.width - kWidth * scale) / 2, (attributes.height - kHeight * scale) / 2,
                         scale};
    }

    // The window's top-left corner on the screen.
    std::optional<std::pair<int, int>> Corner(Window window) const {
        int x = 0, y = 0;
        Window child = 0;
        if (XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &x, &y,
                                  &child) == 0)
            return std::nullopt;
        return std::pair{x, y};
    }

private:
    Window FindBelow(Window parent, const std::string& title, int depth, Window other) const {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(connection_, parent, &root, &up, &children, &count) == 0) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes{};
            char* name = nullptr;
            if (XGetWindowAttributes(connection_, children[i], &attributes) != 0 && children[i] != other &&
                attributes.map_state == IsViewable && XFetchName(connection_, children[i], &name) != 0 &&
                name != nullptr && title == name) {
                found = children[i];
            }
            if (name != nullptr) XFree(name);
            // A window manager puts each window into a frame of its own.
            if (found == 0 && depth < 2) found = FindBelow(children[i], title, depth + 1, other);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    std::unique_ptr<testing::Xvfb> xvfb_;
    std::string name_;
    ::Display* connection_ = nullptr;
};

inline XScreen& Screen() {
    static XScreen screen;
    return screen;
}

} // namespace brenix::bench
