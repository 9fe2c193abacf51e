// What a user of the window waits for, beside the barest SDL program answering the same input on the
// same display: from a key press or a pointer move (sent with XTest) to the first changed pixel on
// the screen (read back with XGetImage), and how often each wakes up while nothing happens. On X both
// windows are at one, two or three times the frame's size, side by side; on Wayland each program is
// on a weston of its own nested on the X server, side by side, and read back from weston's window.
// The runs of presses interleave.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ratio_reporter.h"
#include "support/files.h"
#include "support/run_program.h"
#include "x_screen.h"

namespace brenix::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 20s;
// How long a press may take to show before the run gives up on it.
constexpr auto kPressDeadline = 2s;
constexpr int kRuns = 5;
constexpr int kPresses = 50;
constexpr auto kIdleSpan = 3s;
constexpr auto kPace = 20ms;
// The arrow's cell, in frame pixels.
constexpr int kArrowWidth = 11;
constexpr int kArrowHeight = 18;

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A program with its window on the screen.
struct OnScreen {
    testing::StartedProgram program;
    Window window = 0;
    XScreen::Placement place;
    bool clickToFocus = false; // its keyboard focus comes with a click (a nested weston)
};

std::optional<Window> WaitForWindow(const XScreen& screen, const std::string& title,
                                    const testing::StartedProgram& program) {
    const auto end = Clock::now() + kDeadline;
    while (program.Started() && !program.Ended() && Clock::now() < end) {
        if (const Window window = screen.Find(title); window != 0) return window;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

bool WaitForText(const XScreen& screen, Window window, int row, const std::string& text,
                 std::optional<XScreen::Placement> at = std::nullopt) {
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
        if (screen.RowText(window, row, at).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Milliseconds from `act` to the first change of the window's pixels in `area`; nothing when none
// came in time.
std::optional<double> TimeToChange(const XScreen& screen, Window window, const Area& area,
                                   const std::function<void()>& act) {
    const auto before = screen.Grab(window, area.x, area.y, area.width, area.height);
    if (!before) return std::nullopt;
    const auto start = Clock::now();
    act();
    XFlush(screen.Connection());
    while (Clock::now() - start < kPressDeadline) {
        const auto now = screen.Grab(window, area.x, area.y, area.width, area.height);
        if (!now) return std::nullopt;
        if (*now != *before) return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return std::nullopt;
}

// The box around the pixels that differ between two grabs of the whole frame.
std::optional<Area> Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                            const Area& whole) {
    int left = whole.width, right = -1, top = whole.height, bottom = -1;
    for (int y = 0; y < whole.height; ++y) {
        for (int x = 0; x < whole.width; ++x) {
            const size_t at = static_cast<size_t>(y) * whole.width + x;
            if (a[at] == b[at]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    return Area{whole.x + left, whole.y + top, right - left + 1, bottom - top + 1};
}

void PressKey(Display* connection, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(connection, symbol);
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
}

void Type(Display* connection, const std::string& text) {
    for (const char ch : text)
        PressKey(connection, ch == '\r' ? XK_Return : static_cast<KeySym>(ch));
    XFlush(connection);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The median of one run of presses, each alternating between `a` and `b`, timed to the first change
// in the area that `a` changes.
std::optional<double> KeyRun(const XScreen& screen, const OnScreen& shown, const Area& area) {
    std::vector<double> times;
    XSetInputFocus(screen.Connection(), shown.window, RevertToParent, CurrentTime);
    if (shown.clickToFocus) {
        // weston, nested on X, at times gives its keyboard to no one when its window takes the focus
        // back: a click on the frame's empty corner gives it to the program's surface again.
        if (const auto corner = screen.Corner(shown.window)) {
            XTestFakeMotionEvent(screen.Connection(), -1,
                                 corner->first + shown.place.left + shown.place.scale * 630,
                                 corner->second + shown.place.top + shown.place.scale * 10, CurrentTime);
            XTestFakeButtonEvent(screen.Connection(), 1, True, CurrentTime);
            XTestFakeButtonEvent(screen.Connection(), 1, False, CurrentTime);
            XSync(screen.Connection(), False);
        }
        // Untimed presses until one shows, then one that takes it back.
        for (const KeySym key : {XK_a, XK_BackSpace}) {
            for (int tries = 0; tries < 3; ++tries) {
                if (TimeToChange(screen, shown.window, area, [&] { PressKey(screen.Connection(), key); }))
                    break;
            }
            std::this_thread::sleep_for(kPace);
        }
    }
    for (int i = 0; i < kPresses; ++i) {
        const KeySym key = i % 2 == 0 ? XK_a : XK_BackSpace;
        const auto ms = TimeToChange(screen, shown.window, area, [&] { PressKey(screen.Connection(), key); });
        if (!ms) return std::nullopt;
        times.push_back(*ms);
        // A quick typist's pace, more than a display refresh apart: what a press shows, not a queue.
        std::this_thread::sleep_for(kPace);
    }
    return Median(times);
}

// Waits, at most kDeadline, until the frame stays the same over 100 ms (a compositor's animations
// and its pointer done with).
bool Settle(const XScreen& screen, Window window, const Area& whole) {
    const auto end = Clock::now() + kDeadline;
    auto last = screen.Grab(window, whole.x, whole.y, whole.width, whole.height);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        auto now = screen.Grab(window, whole.x, whole.y, whole.width, whole.height);
        if (now && last && *now == *last) return true;
        last = std::move(now);
    }
    return false;
}

// Where a key press changes the window: one press of "a" watched on the whole frame, then taken back
// (which has to change the same place).
std::optional<Area> KeyArea(const XScreen& screen, const OnScreen& shown) {
    XSetInputFocus(screen.Connection(), shown.window, RevertToParent, CurrentTime);
    const Area whole{shown.place.left, shown.place.top, kWidth * shown.place.scale,
                     kHeight * shown.place.scale};
    if (!Settle(screen, shown.window, whole)) return std::nullopt;
    const auto before = screen.Grab(shown.window, whole.x, whole.y, whole.width, whole.height);
    if (!before || !TimeToChange(screen, shown.window, whole, [&] { PressKey(screen.Connection(), XK_a); }))
        return std::nullopt;
    std::this_thread::sleep_for(50ms); // the whole of the change
    const auto after = screen.Grab(shown.window, whole.x, whole.y, whole.width, whole.height);
    if (!after) return std::nullopt;
    const auto area = Changed(*before, *after, whole);
    if (!area ||
        !TimeToChange(screen, shown.window, *area, [&] { PressKey(screen.Connection(), XK_BackSpace); }))
        return std::nullopt;
    std::this_thread::sleep_for(50ms);
    return area;
}

// The median of one run of pointer moves between two frame points, each timed to the first change
// where the pointer arrives.
std::optional<double> PointerRun(const XScreen& screen, const OnScreen& shown) {
    const auto corner = screen.Corner(shown.window);
    if (!corner) return std::nullopt;
    std::vector<double> times;
    const int points[2][2] = {{300, 200}, {340, 260}};
    for (int i = 0; i < kPresses; ++i) {
        const int* to = points[i % 2];
        const Area area{shown.place.left + to[0] * shown.place.scale,
                        shown.place.top + to[1] * shown.place.scale, kArrowWidth * shown.place.scale,
                        kArrowHeight * shown.place.scale};
        const auto ms = TimeToChange(screen, shown.window, area, [&] {
            XTestFakeMotionEvent(screen.Connection(), -1, corner->first + area.x, corner->second + area.y,
                                 CurrentTime);
        });
        if (!ms) return std::nullopt;
        times.push_back(*ms);
        std::this_thread::sleep_for(kPace);
    }
    return Median(times);
}

// Context switches of all the process's threads so far, and how many threads it has.
struct Switches {
    long count = -1;
    int threads = 0;
};
Switches SwitchesOf(pid_t pid) {
    Switches s{0, 0};
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                s.count += std::stol(line.substr(line.find(':') + 1));
        }
        ++s.threads;
    }
    if (error || s.threads == 0) return {};
    return s;
}

// Wake-ups a second over a few seconds in which nothing happens, and the threads.
std::pair<double, int> Idle(pid_t pid) {
    const Switches first = SwitchesOf(pid);
    std::this_thread::sleep_for(kIdleSpan);
    const Switches last = SwitchesOf(pid);
    if (first.count < 0 || last.count < 0) return {-1, 0};
    return {static_cast<double>(last.count - first.count) / std::chrono::duration<double>(kIdleSpan).count(),
            last.threads};
}

std::string RatioLine(const char* what, const std::vector<double>& figure,
                      const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (size_t i = 0; i < figure.size() && i < baseline.size(); ++i)
        ratios.push_back(figure[i] / baseline[i]);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-26s %8.3f ms %8.3f ms   ratio min %.2fx, median %.2fx  (target 1.2x: %s)", what,
                  Median(figure), Median(baseline), *std::min_element(ratios.begin(), ratios.end()),
                  Median(ratios), Median(ratios) <= 1.2 ? "met" : "MISSED");
    return line;
}

std::string IdleLine(const char* what, std::pair<double, int> figure, std::pair<double, int> baseline) {
    char line[256];
    std::snprintf(line, sizeof line, "%-26s %8.1f /s  %8.1f /s   threads %d against %d", what, figure.first,
                  baseline.first, figure.second, baseline.second);
    return line;
}

// Where the windows open: on the bench's X server, brenix's window resized to `scale` times the
// frame's size, or each program on a weston of its own nested on that X server (at the scale brenix
// opens with there), so that neither window hides the other.
struct Setting {
    const char* name;
    int scale;
    bool weston;
};

// A weston nested in a window of the X server, with its own runtime folder and socket, and nothing on
// it but the one program the bench starts.
class Weston {
public:
    Weston(const XScreen& screen, const fs::path& root, const std::string& socket)
        : runtime_(root / ("run-" + socket)), socket_(socket) {
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        std::vector<std::string> env = Environment(screen.Name());
        env.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        program_.emplace(std::vector<std::string>{"weston", "--backend=x11-backend.so", "--use-pixman",
                                                  "--socket=" + socket, "--idle-time=0",
                                                  "--width=" + std::to_string(kWestonWidth),
                                                  "--height=" + std::to_string(kWestonHeight),
                                                  "--log=" + (root / (socket + ".log")).string()},
                         testing::RunOptions{.folder = root, .environment = env, .timeLimit = 30min});
        const auto end = Clock::now() + kDeadline;
        while (program_->Started() && !program_->Ended() && Clock::now() < end) {
            // weston's log names the X window it opened for its output.
            std::ifstream log(root / (socket + ".log"));
            const std::string text(std::istreambuf_iterator<char>(log), {});
            const size_t at = text.find("window id ");
            if (fs::exists(runtime_ / socket) && at != std::string::npos)
                window_ = std::strtoul(text.c_str() + at + 10, nullptr, 10);
            if (window_ != 0) break;
            std::this_thread::sleep_for(5ms);
        }
        if (window_ == 0) {
            std::ifstream log(root / (socket + ".log"));
            trouble_ = "weston did not start: " + std::string(std::istreambuf_iterator<char>(log), {}) +
                       program_->Err();
        }
    }
    ~Weston() { Stop(*program_); }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    Window XWindow() const { return window_; }
    const std::string& Trouble() const { return trouble_; }
    // A user's environment on this compositor alone, with no X display to fall back on.
    std::vector<std::string> ClientEnvironment(const XScreen& screen) const {
        std::vector<std::string> env;
        for (std::string& variable : Environment(screen.Name())) {
            if (!variable.starts_with("DISPLAY=") && !variable.starts_with("XDG_RUNTIME_DIR="))
                env.push_back(std::move(variable));
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        env.push_back("WAYLAND_DISPLAY=" + socket_);
        return env;
    }

    static constexpr int kWestonWidth = 1400;
    static constexpr int kWestonHeight = 1100;

private:
    fs::path runtime_;
    std::string socket_;
    std::optional<testing::StartedProgram> program_;
    Window window_ = 0;
    std::string trouble_;
};

// Where a frame of `scale` stands in weston's window: a dark-grey rectangle of its size, found by a row
// of exactly its width and, up and down from that row's middle, a column of exactly its height (the
// decorations round its corners), for which `wanted` holds.
std::optional<XScreen::Placement> FindFrame(const XScreen& screen, Window window, int scale,
                                            const std::function<bool(const XScreen::Placement&)>& wanted) {
    const auto end = Clock::now() + kDeadline;
    const int width = Weston::kWestonWidth;
    const int height = Weston::kWestonHeight;
    const int frameWidth = kWidth * scale;
    const int frameHeight = kHeight * scale;
    while (Clock::now() < end) {
        // Until weston has mapped its window, there is nothing to read.
        const auto shot = screen.Grab(window, 0, 0, width, height);
        if (!shot) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        const auto greyAt = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < height &&
                   ((*shot)[static_cast<size_t>(y) * width + x] & 0xffffff) == 0x555555;
        };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x + frameWidth <= width; ++x) {
                if (!greyAt(x, y) || greyAt(x - 1, y) || !greyAt(x + frameWidth - 1, y) ||
                    greyAt(x + frameWidth, y))
                    continue;
                const int middle = x + frameWidth / 2;
                int top = y;
                while (greyAt(middle, top - 1))
                    --top;
                if (!greyAt(middle, top + frameHeight - 1) || greyAt(middle, top + frameHeight)) continue;
                const XScreen::Placement place{x, top, scale};
                if (wanted(place)) return place;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

void WindowAnswers(benchmark::State& state, Setting setting) {
    XScreen& screen = Screen();
    int event = 0, error = 0, major = 0, minor = 0;
    if (screen.Connection() == nullptr) {
        state.SkipWithError("no X server: set DISPLAY or install Xvfb (scripts/install-deps.sh)");
        return;
    }
    if (XTestQueryExtension(screen.Connection(), &event, &error, &major, &minor) == False) {
        state.SkipWithError(("the X server of DISPLAY " + screen.Name() + " has no XTest extension").c_str());
        return;
    }
    if (setting.weston && testing::FindProgram("weston", testing::CleanEnvironment()).empty()) {
        state.SkipWithError(
            "weston is not installed: the Wayland figures need it (scripts/install-deps.sh bench)");
        return;
    }
    for (const char* title : {"Brenix", "Bare window"}) {
        if (screen.Find(title) != 0) {
            state.SkipWithError(("a window named \"" + std::string(title) +
                                 "\" is already open on the display " + screen.Name() +
                                 ": the bench cannot tell its own from it; close it first")
                                    .c_str());
            return;
        }
    }
    testing::TempFolder folder("brenix-latency-bench");
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    const int scale = setting.scale;
    for (auto _ : state) {
        std::optional<Weston> brenixWeston, bareWeston;
        std::vector<std::string> brenixEnv = Environment(screen.Name());
        std::vector<std::string> bareEnv = brenixEnv;
        if (setting.weston) {
            brenixWeston.emplace(screen, folder.Root(), "brenix-bench-0");
            if (!brenixWeston->Trouble().empty()) return state.SkipWithError(brenixWeston->Trouble().c_str());
            bareWeston.emplace(screen, folder.Root(), "brenix-bench-1");
            if (!bareWeston->Trouble().empty()) return state.SkipWithError(bareWeston->Trouble().c_str());
            // Side by side, so that neither hides the other's pixels.
            XMoveWindow(screen.Connection(), brenixWeston->XWindow(), 0, 0);
            XMoveWindow(screen.Connection(), bareWeston->XWindow(), Weston::kWestonWidth + 20, 0);
            XSync(screen.Connection(), False);
            brenixEnv = brenixWeston->ClientEnvironment(screen);
            bareEnv = bareWeston->ClientEnvironment(screen);
        }
        OnScreen brenix{
            testing::StartedProgram({BrenixProgram()}, {.folder = folder.Work(), .environment = brenixEnv}),
            0,
            {}};
        OnScreen bare{testing::StartedProgram({BRENIX_BARE_WINDOW, std::to_string(scale * kWidth),
                                               std::to_string(scale * kHeight), "--answer"},
                                              {.folder = folder.Io(), .environment = bareEnv}),
                      0,
                      {}};
        const auto fail = [&](const std::string& why) {
            state.SkipWithError((std::string(setting.name) + ": " + why +
                                 "; brenix: " + brenix.program.Err() + "; bare window: " + bare.program.Err())
                                    .c_str());
            Stop(brenix.program);
            Stop(bare.program);
        };
        if (setting.weston) {
            // weston draws its pointer over what it shows: the pointer goes where no weston is.
            XTestFakeMotionEvent(screen.Connection(), -1, kScreenWidth - 1, kScreenHeight - 1, CurrentTime);
            XFlush(screen.Connection());
            brenix.window = brenixWeston->XWindow();
            brenix.clickToFocus = bare.clickToFocus = true;
            bare.window = bareWeston->XWindow();
            const auto brenixPlace =
                FindFrame(screen, brenix.window, scale, [&](const XScreen::Placement& at) {
                    return screen.RowText(brenix.window, 12, at).find("Login Name ? ") != std::string::npos;
                });
            if (!brenixPlace) return fail("no login prompt in the window on weston");
            const auto barePlace =
                FindFrame(screen, bare.window, scale, [](const XScreen::Placement&) { return true; });
            if (!barePlace) return fail("no bare window on weston");
            brenix.place = *brenixPlace;
            bare.place = *barePlace;
        } else {
            const auto brenixWindow = WaitForWindow(screen, "Brenix", brenix.program);
            const auto bareWindow = WaitForWindow(screen, "Bare window", bare.program);
            if (!brenixWindow || !bareWindow) return fail("the windows did not come up");
            brenix.window = *brenixWindow;
            bare.window = *bareWindow;
            // Side by side, so that neither hides the other's pixels.
            XMoveWindow(screen.Connection(), brenix.window, 0, 0);
            XMoveWindow(screen.Connection(), bare.window, scale * kWidth + 20, 0);
            // brenix opens at twice the frame's size; other scales by resizing its window, as a user would.
            XResizeWindow(screen.Connection(), brenix.window, static_cast<unsigned>(scale * kWidth),
                          static_cast<unsigned>(scale * kHeight));
            XSync(screen.Connection(), False);
            if (!WaitForText(screen, brenix.window, 12, "Login Name ? "))
                return fail("no login prompt in the window");
            const auto brenixPlace = screen.Place(brenix.window);
            const auto barePlace = screen.Place(bare.window);
            if (!brenixPlace || !barePlace || brenixPlace->scale != scale || barePlace->scale != scale)
                return fail("the windows are not at " + std::to_string(scale) + " times the frame's size");
            brenix.place = *brenixPlace;
            bare.place = *barePlace;
        }

        const auto brenixKeys = KeyArea(screen, brenix);
        const auto bareKeys = KeyArea(screen, bare);
        if (!brenixKeys || !bareKeys) return fail("a key press changed nothing on the screen");
        std::vector<double> keys, bareKeyTimes;
        for (int run = 0; run < kRuns; ++run) {
            const auto a = KeyRun(screen, brenix, *brenixKeys);
            const auto b = KeyRun(screen, bare, *bareKeys);
            if (!a || !b)
                return fail(std::string("a key press did not show within 2 s in ") +
                            (!a ? "brenix's window" : "the bare window"));
            keys.push_back(*a);
            bareKeyTimes.push_back(*b);
        }
        const auto bareIdle = Idle(bare.program.Pid());
        const auto loginIdle = Idle(brenix.program.Pid());

        XSetInputFocus(screen.Connection(), brenix.window, RevertToParent, CurrentTime);
        // A first start: the name, the password and the password once more, each after its prompt.
        Type(screen.Connection(), "owner\r");
        if (!WaitForText(screen, brenix.window, 13, "Name Accepted", brenix.place))
            return fail("the name was not taken");
        Type(screen.Connection(), "pw\r");
        std::this_thread::sleep_for(200ms);
        Type(screen.Connection(), "pw\r");
        if (!WaitForText(screen, brenix.window, 15, "Password Accepted", brenix.place))
            return fail("the login did not end");
        const auto okIdle = Idle(brenix.program.Pid());
        const auto corner = screen.Corner(brenix.window);
        if (!corner) return fail("the window is gone");
        XTestFakeMotionEvent(screen.Connection(), -1, corner->first + brenix.place.left + scale * 225,
                             corner->second + brenix.place.top + scale * 360, CurrentTime);
        XTestFakeButtonEvent(screen.Connection(), 1, True, CurrentTime);
        XTestFakeButtonEvent(screen.Connection(), 1, False, CurrentTime);
        XFlush(screen.Connection());
        if (!WaitForText(screen, brenix.window, 1, "MOUSE STATUS=", brenix.place))
            return fail("no desktop after Ok");

        std::vector<double> moves, bareMoves;
        for (int run = 0; run < kRuns; ++run) {
            const auto a = PointerRun(screen, brenix);
            const auto b = PointerRun(screen, bare);
            if (!a || !b)
                return fail(std::string("a pointer move did not show within 2 s in ") +
                            (!a ? "brenix's window" : "the bare window"));
            moves.push_back(*a);
            bareMoves.push_back(*b);
        }
        const auto desktopIdle = Idle(brenix.program.Pid());
        Stop(brenix.program);
        Stop(bare.program);

        state.counters["key_ms"] = Median(keys);
        state.counters["bare_key_ms"] = Median(bareKeyTimes);
        state.counters["pointer_ms"] = Median(moves);
        state.counters["bare_pointer_ms"] = Median(bareMoves);
        state.counters["desktop_wakeups_s"] = desktopIdle.first;
        state.counters["threads"] = desktopIdle.second;
        const std::string where = setting.weston ? "on weston (scale " + std::to_string(scale) + ")"
                                                 : "on X at scale " + std::to_string(scale);
        Notes().push_back("window answers " + where + " (" + std::to_string(kRuns) + " interleaved runs of " +
                          std::to_string(kPresses) + "; medians of the runs' medians):");
        Notes().push_back(RatioLine("key to pixel", keys, bareKeyTimes));
        Notes().push_back(RatioLine("pointer to pixel", moves, bareMoves));
        Notes().push_back("idle wake-ups a second " + where + ", brenix against the bare program:");
        Notes().push_back(IdleLine("login field", loginIdle, bareIdle));
        Notes().push_back(IdleLine("Ok wait", okIdle, bareIdle));
        Notes().push_back(IdleLine("desktop", desktopIdle, bareIdle));
    }
}

BENCHMARK_CAPTURE(WindowAnswers, x_scale_1, Setting{"X, scale 1", 1, false})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(WindowAnswers, x_scale_2, Setting{"X, scale 2", 2, false})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(WindowAnswers, x_scale_3, Setting{"X, scale 3", 3, false})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(WindowAnswers, weston, Setting{"weston", 2, true})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
} // namespace brenix::bench
