// brenix as a user runs it: a real window on an X server of its own (Xvfb), xdotool as the user's
// hands and xwd as the eyes. What the window shows is read back into frame pixels and compared with
// the frame the same road leaves on the headless host.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "hosts/replay/replay_host.h"
#include "hosts/replay/replay_script.h"
#include "platform/display.h"
#include "platform/pointer_arrow.h"
#include "platform/screen_text.h"
#include "shell/shell.h"
#include "support/files.h"
#include "support/frame_file.h"
#include "support/xvfb.h"

extern char** environ;

namespace brenix::gui {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous, for a loaded machine and the sanitizer build; a test that works takes a fraction of it.
constexpr auto kDeadline = 30s;
constexpr auto kToolDeadline = 10s;

constexpr int kWidth = platform::Display::kWidth;
constexpr int kHeight = platform::Display::kHeight;

// ---- processes -----------------------------------------------------------------------------------

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The environment of this process with some variables dropped and others set.
std::vector<std::string> Environment(const std::vector<std::string>& drop,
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
};

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& cwd,
            const Redirect& redirect) {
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
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// The child's wait status once it has ended, or nothing when it is still running at the deadline
// (it is then killed).
std::optional<int> WaitFor(pid_t pid, Clock::duration limit) {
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

struct ToolResult {
    int status = -1; // the exit code, -1 when it did not end by itself
    std::string out;
};

// Runs a tool (xdotool, xwd) to its end and returns its standard output.
ToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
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

// A fresh folder for one test.
class Folder : public testing::TempFolder {
public:
    Folder() : TempFolder("brenix-window") {}
};

// ---- what the window shows -----------------------------------------------------------------------

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<platform::Rgb> pixels;
    platform::Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t Card32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

int MaskShift(uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An xwd dump of a true-colour window (its header is always most significant byte first).
std::optional<Shot> ParseXwd(const std::string& bytes) {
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

bool Same(platform::Rgb a, platform::Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

int ColourNumber(platform::Rgb rgb) {
    for (int i = 0; i < 16; ++i) {
        if (Same(platform::kPalette[i], rgb)) return i;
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
    std::unique_ptr<platform::Display> frame = std::make_unique<platform::Display>();
    int unevenBlocks = 0; // frame pixels whose block on the screen is not one colour
    int offPalette = 0;   // frame pixels in a colour the palette lacks
    bool borderBlack = true;
    std::vector<std::string> rows;

    std::string Row(int row) const { return rows.at(static_cast<size_t>(row - 1)); }
    int At(int x, int y) const { return frame->At(x, y); }
};

// The frame scaled by a whole factor and centred, as a user sees it. Each frame pixel is read from its
// whole block, so that blurred scaling shows up.
std::optional<Seen> ReadFrame(Shot shot) {
    const int scale = std::min(shot.width / kWidth, shot.height / kHeight);
    if (scale < 1) return std::nullopt;
    Seen seen;
    seen.scale = scale;
    seen.borderX = (shot.width - kWidth * scale) / 2;
    seen.borderY = (shot.height - kHeight * scale) / 2;
    seen.frame->mode = platform::DisplayMode::Graphics;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int left = seen.borderX + x * scale;
            const int top = seen.borderY + y * scale;
            const platform::Rgb rgb = shot.At(left, top);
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
    seen.rows = platform::ReadScreenText(*seen.frame);
    seen.shot = std::move(shot);
    return seen;
}

std::string StatusLine(int x, int y) {
    return "MOUSE STATUS= " + std::to_string(x) + std::string(12, ' ') + std::to_string(y);
}

// ---- the X server and the program ----------------------------------------------------------------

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

class Brenix {
public:
    // `args`: the program and its arguments, brenix by default.
    Brenix(const XServer& server, const Folder& folder, std::vector<std::string> args = {BRENIX_PROGRAM})
        : server_(server), folder_(folder) {
        fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
        Redirect redirect;
        redirect.out = folder.Io() / "stdout";
        redirect.err = folder.Io() / "stderr";
        // SDL's and X's libraries keep some memory to the end: leak checking is for our own tests.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions =
            std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
        pid_ = Spawn(
            args,
            Environment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {"DISPLAY=" + server.Display(), asanOptions}),
            folder.Work(), redirect);
    }
    ~Brenix() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Brenix(const Brenix&) = delete;
    Brenix& operator=(const Brenix&) = delete;

    pid_t Pid() const { return pid_; }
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
                      << ReadFile(folder_.Io() / "stderr");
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
                      << ReadFile(folder_.Io() / "stderr");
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

    // The exit status once the program has ended by itself.
    std::optional<int> Exit(Clock::duration limit = kDeadline) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    const XServer& server_;
    const Folder& folder_;
    pid_t pid_ = -1;
    std::string window_;
    int scale_ = 1;
    int borderX_ = 0;
    int borderY_ = 0;
};

bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

bool LoginPromptShown(const Seen& seen) {
    return seen.Row(12).find("Login Name ? ") != std::string::npos;
}

// The frame the same road leaves on the headless host, the pointer at (300, 200) on the desktop.
std::optional<platform::Frame> ReferenceDesktop() {
    Folder folder;
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    const Result<replay::Script> parsed = replay::ParseScript(
        "type owner\nkey Enter\ntype correct horse\nkey Enter\nmouse 225 360 left\nmouse 300 200\n");
    if (!parsed) return std::nullopt;
    const fs::path here = fs::current_path();
    fs::current_path(folder.Work());
    auto host = std::make_unique<replay::ReplayHost>(*parsed, replay::ReplayOptions{});
    try {
        RunProgram(*host);
    } catch (const platform::HostStop&) {
        // the script ran out at the desktop, as meant
    }
    fs::current_path(here);
    return host->LastFrame();
}

// ---- the tests -----------------------------------------------------------------------------------

class InAWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        server_ = std::make_unique<XServer>(folder_.Io() / "xvfb.log");
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start:\n"
                                                 << ReadFile(folder_.Io() / "xvfb.log");
    }

    Folder folder_;
    std::unique_ptr<XServer> server_;
};

TEST_F(InAWindow, FromTheLoginToTheDesktopAndOutThroughGo) {
    const std::optional<platform::Frame> reference = ReferenceDesktop();
    ASSERT_TRUE(reference);

    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    std::optional<Seen> seen = brenix.WaitFor(LoginPromptShown, "the login prompt");
    ASSERT_TRUE(seen);
    // Twice the size on a screen that holds it, every frame pixel a crisp block of the palette.
    EXPECT_EQ(seen->shot.width, 2 * kWidth);
    EXPECT_EQ(seen->shot.height, 2 * kHeight);
    EXPECT_EQ(seen->unevenBlocks, 0);
    EXPECT_EQ(seen->offPalette, 0);

    brenix.Type("owner");
    brenix.Key("Return");
    brenix.Type("correct horse");
    brenix.Key("Return");
    seen = brenix.WaitFor(
        [](const Seen& s) {
            return s.Row(15).find("Password Accepted... Click ok to continue.") != std::string::npos;
        },
        "the password accepted");
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->Row(12).find("Login Name ? owner"), std::string::npos) << seen->Row(12);
    EXPECT_NE(seen->Row(14).find("Password ? *************"), std::string::npos) << seen->Row(14);

    brenix.Click(225, 360);
    brenix.Move(300, 200);
    seen = brenix.WaitFor([](const Seen& s) { return s.Row(1).starts_with(StatusLine(300, 200)); },
                          "the desktop's status line at 300, 200");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(Same(seen->shot.At(2 * 600, 2 * 100), {85, 85, 85})); // the dark-grey desktop
    // The very frame the shell drew, but for the clock's time and the pointer drawn over it.
    int differences = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool clock = x >= 570 && x <= 630 && y >= 452 && y <= 477;
            const int arrow = platform::ArrowPixel(x - 300, y - 200);
            const int expected = arrow == 1   ? 0
                                 : arrow == 2 ? 15
                                              : (*reference)[static_cast<size_t>(y) * kWidth + x];
            if (!clock && seen->At(x, y) != expected) ++differences;
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(seen->unevenBlocks, 0);

    // The status line follows the pointer.
    brenix.Move(400, 100);
    EXPECT_TRUE(brenix.WaitFor([](const Seen& s) { return s.Row(1).starts_with(StatusLine(400, 100)); },
                               "the status line at 400, 100"));

    // A smaller window: the frame at its own size, centred on black, and the mouse mapped through the
    // border.
    brenix.Resize(1000, 800);
    seen = brenix.WaitFor(
        [](const Seen& s) { return s.shot.width == 1000 && s.Row(1).starts_with(StatusLine(400, 100)); },
        "the frame in a 1000 x 800 window");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->scale, 1);
    EXPECT_EQ(seen->borderX, 180);
    EXPECT_EQ(seen->borderY, 160);
    EXPECT_TRUE(seen->borderBlack);
    EXPECT_EQ(seen->offPalette, 0);
    brenix.Move(123, 234);
    EXPECT_TRUE(brenix.WaitFor([](const Seen& s) { return s.Row(1).starts_with(StatusLine(123, 234)); },
                               "the status line at 123, 234"));

    brenix.Click(40, 467);
    EXPECT_TRUE(ExitedWith(brenix.Exit(), 0)) << ReadFile(folder_.Io() / "stderr");
    EXPECT_TRUE(brenix.WindowGone());
    EXPECT_EQ(ReadFile(folder_.Io() / "stdout"), "");
    EXPECT_EQ(FilesIn(folder_.Work()), (std::set<std::string>{"accounts.dat", "system2.qbf"}));
    EXPECT_EQ(ReadFile(folder_.Work() / "accounts.dat").find("correct horse"), std::string::npos);
}

TEST_F(InAWindow, CtrlCInTheLineIsABreakThatEndsAtTheNextKey) {
    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    brenix.Type("ab");
    brenix.Key("ctrl+c");
    const std::optional<Seen> seen = brenix.WaitFor(
        [](const Seen& s) { return s.Row(13).starts_with("Hit any key to return to system"); }, "the break");
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->Row(12).find("Login Name ? ab*Break*"), std::string::npos) << seen->Row(12);
    // Keys typed during the report's short pause are dropped, so keep pressing until it ends.
    std::optional<int> status;
    const auto end = Clock::now() + kDeadline;
    while (!status && Clock::now() < end) {
        brenix.Key("space");
        status = brenix.Exit(200ms);
    }
    EXPECT_TRUE(ExitedWith(status, 0));
    EXPECT_TRUE(brenix.WindowGone());
    EXPECT_EQ(ReadFile(folder_.Io() / "stdout"), "");
}

TEST_F(InAWindow, SigintAndSigtermEndTheProgramWhileItWaitsForAKey) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        Folder folder;
        Brenix brenix(*server_, folder);
        ASSERT_TRUE(brenix.FindWindow());
        ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
        ::kill(brenix.Pid(), signal);
        EXPECT_TRUE(ExitedWith(brenix.Exit(), 0)) << ReadFile(folder.Io() / "stderr");
        EXPECT_TRUE(brenix.WindowGone());
        EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"system2.qbf"});
    }
}

// What the process holds, read from /proc.
struct Footprint {
    long residentKib = -1;
    int threads = -1;
};

Footprint FootprintOf(pid_t pid) {
    Footprint footprint;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::istringstream status(ReadFile(proc / "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) footprint.residentKib = std::stol(line.substr(6));
    }
    std::error_code error;
    footprint.threads = 0;
    for (fs::directory_iterator task(proc / "task", error), end; !error && task != end; task.increment(error))
        ++footprint.threads;
    return footprint;
}

TEST_F(InAWindow, TheLoginWindowHoldsLittleMemoryAndFewThreads) {
    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    Footprint most;
    const auto sample = [&] {
        const Footprint now = FootprintOf(brenix.Pid());
        most.residentKib = std::max(most.residentKib, now.residentKib);
        most.threads = std::max(most.threads, now.threads);
    };
    sample();
    // Typing and a while at the prompt: nothing started late (a sound device, a renderer) escapes.
    brenix.Type("owner");
    ASSERT_TRUE(brenix.WaitFor(
        [](const Seen& s) { return s.Row(12).find("Login Name ? owner") != std::string::npos; },
        "the typed name"));
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(100ms);
        sample();
    }
    ASSERT_GT(most.residentKib, 0);
    EXPECT_LE(most.residentKib, 40 * 1024) << "KiB resident";
    EXPECT_LE(most.threads, 4);
}

// ---- recording and PrintScreen -------------------------------------------------------------------

// Types the password at the login, twice where the screen asks for it again, until it is accepted.
bool LogIn(Brenix& brenix, const std::string& name, const std::string& password) {
    brenix.Type(name);
    brenix.Key("Return");
    brenix.Type(password);
    brenix.Key("Return");
    const auto accepted = [](const Seen& s) {
        return s.Row(15).find("Password Accepted") != std::string::npos;
    };
    // A first start may ask for the password once more: a prompt on a row below the password's.
    const auto askedAgain = [](const Seen& s) {
        for (int row = 15; row <= 29; ++row) {
            if (s.Row(row).find("? ") != std::string::npos) return true;
        }
        return false;
    };
    std::optional<Seen> seen =
        brenix.WaitFor([&](const Seen& s) { return accepted(s) || askedAgain(s); }, "the password taken");
    if (!seen) return false;
    if (!accepted(*seen)) {
        brenix.Type(password);
        brenix.Key("Return");
        seen = brenix.WaitFor(accepted, "the password accepted");
    }
    return seen.has_value();
}

// The desktop's status line, read as its two numbers wherever their zones put them.
std::optional<Seen> WaitForStatus(Brenix& brenix, int x, int y) {
    const auto shows = [&](const Seen& s) {
        std::istringstream row(s.Row(1));
        std::string mouse, status;
        int seenX = -1, seenY = -1;
        row >> mouse >> status >> seenX >> seenY;
        return mouse == "MOUSE" && status == "STATUS=" && seenX == x && seenY == y;
    };
    return brenix.WaitFor(shows, "the status line at " + std::to_string(x) + ", " + std::to_string(y));
}

struct Replayed {
    std::optional<int> status;
    std::string err;
    std::optional<std::vector<uint8_t>> last;
};

// brenix-replay --last-frame run on a script in a folder holding only the shipped font, as the
// recording's folder was when it began.
Replayed ReplayInACopy(const fs::path& script) {
    Folder copy;
    fs::copy_file(BRENIX_SHIPPED_FONT, copy.Work() / "system2.qbf");
    Redirect redirect;
    redirect.err = copy.Io() / "stderr";
    const pid_t pid =
        Spawn({BRENIX_REPLAY_PROGRAM, "--last-frame", (copy.Io() / "last.png").string(), script.string()},
              Environment({}, {}), copy.Work(), redirect);
    Replayed replayed;
    replayed.status = WaitFor(pid, kDeadline);
    replayed.err = ReadFile(redirect.err);
    replayed.last = testing::ReadFramePng(copy.Io() / "last.png");
    return replayed;
}

// Pixels where the window's frame differs from `frame`, with the pointer drawn over it at `pointer`
// where given.
int Differences(const Seen& seen, const std::vector<uint8_t>& frame,
                std::optional<std::pair<int, int>> pointer = std::nullopt) {
    int differences = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int arrow = pointer ? platform::ArrowPixel(x - pointer->first, y - pointer->second) : 0;
            const int expected = arrow == 1   ? 0
                                 : arrow == 2 ? 15
                                              : frame[static_cast<size_t>(y) * kWidth + x];
            differences += seen.At(x, y) != expected ? 1 : 0;
        }
    }
    return differences;
}

// From the window's start through the login of "owner" and "Ok" to the desktop, the pointer at
// (300, 200).
std::optional<Seen> ToTheDesktop(Brenix& brenix, const std::string& password) {
    if (!brenix.FindWindow() || !brenix.WaitFor(LoginPromptShown, "the login prompt") ||
        !LogIn(brenix, "owner", password)) {
        return std::nullopt;
    }
    brenix.Click(225, 360);
    brenix.Move(300, 200);
    return WaitForStatus(brenix, 300, 200);
}

TEST_F(InAWindow, ARecordingReplaysToTheDesktopAsTheWindowShowedItBeforeGo) {
    const fs::path script = folder_.Io() / "road.txt";
    Brenix brenix(*server_, folder_, {BRENIX_RECORD_PROGRAM, script.string()});
    ASSERT_TRUE(ToTheDesktop(brenix, "correct horse"));
    // A second on, the refresh shows a later time than the first paint did.
    std::this_thread::sleep_for(1100ms);
    brenix.Click(635, 465);
    brenix.Move(40, 467);
    const std::optional<Seen> beforeGo = WaitForStatus(brenix, 40, 467);
    ASSERT_TRUE(beforeGo);
    brenix.Click(40, 467);
    EXPECT_TRUE(ExitedWith(brenix.Exit(), 0)) << ReadFile(folder_.Io() / "stderr");

    const std::string recorded = ReadFile(script);
    EXPECT_TRUE(recorded.starts_with("# Recorded by brenix-record, from a first start")) << recorded;
    EXPECT_EQ(recorded.find("correct horse"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\ntype *************\nkey Enter\n"), std::string::npos) << recorded;
    EXPECT_EQ(FilesIn(folder_.Work()), (std::set<std::string>{"accounts.dat", "system2.qbf"}));

    const Replayed replayed = ReplayInACopy(script);
    EXPECT_TRUE(ExitedWith(replayed.status, 0)) << replayed.err << recorded;
    ASSERT_TRUE(replayed.last) << replayed.err;
    // The same desktop, clock and status line included, but for the pointer the window draws over it.
    EXPECT_EQ(Differences(*beforeGo, *replayed.last, {{40, 467}}), 0) << recorded;
}

TEST_F(InAWindow, AKilledRecordingReplaysUpToWhereItWasCut) {
    const fs::path script = folder_.Io() / "cut.txt";
    Brenix brenix(*server_, folder_, {BRENIX_RECORD_PROGRAM, script.string()});
    std::optional<Seen> seen = ToTheDesktop(brenix, "pw");
    ASSERT_TRUE(seen);
    std::this_thread::sleep_for(300ms); // polls after the move, so the move's line is finished
    seen = brenix.Look();
    ASSERT_TRUE(seen);
    ::kill(brenix.Pid(), SIGKILL);
    const std::optional<int> status = brenix.Exit();
    ASSERT_TRUE(status && WIFSIGNALED(*status));

    const std::string recorded = ReadFile(script);
    EXPECT_NE(recorded.find("\nmouse 300 200\n"), std::string::npos) << recorded;
    const Replayed replayed = ReplayInACopy(script);
    EXPECT_TRUE(ExitedWith(replayed.status, 3)) << replayed.err << recorded;
    EXPECT_NE(replayed.err.find("ran out"), std::string::npos) << replayed.err;
    ASSERT_TRUE(replayed.last) << replayed.err;
    EXPECT_EQ(Differences(*seen, *replayed.last, {{300, 200}}), 0) << recorded;
}

TEST_F(InAWindow, PrintScreenWritesTheShownFrameToANewNumberedPictureAndTheProgramNeverSeesIt) {
    testing::WriteFile(folder_.Work() / "brenix-0001.png", "keep");
    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    brenix.Type("ab");
    std::optional<Seen> seen = brenix.WaitFor(
        [](const Seen& s) { return s.Row(12).find("Login Name ? ab") != std::string::npos; }, "the typed ab");
    ASSERT_TRUE(seen);
    brenix.Key("Print");
    const auto written = [&](const std::string& name) {
        const auto end = Clock::now() + kDeadline;
        while (Clock::now() < end && !testing::ReadFramePng(folder_.Work() / name))
            std::this_thread::sleep_for(20ms);
        return testing::ReadFramePng(folder_.Work() / name);
    };
    const std::optional<std::vector<uint8_t>> atLogin = written("brenix-0002.png");
    ASSERT_TRUE(atLogin);
    EXPECT_EQ(Differences(*seen, *atLogin), 0);
    EXPECT_EQ(ReadFile(folder_.Work() / "brenix-0001.png"), "keep");
    // The title names the file for a moment, then is the program's again.
    EXPECT_EQ(
        brenix.Xdotool({"search", "--name", "^brenix-0002\\.png$"}).out.substr(0, brenix.Window().size()),
        brenix.Window());
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end && brenix.Xdotool({"search", "--name", "^Brenix$"}).out.empty())
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(brenix.Xdotool({"search", "--name", "^Brenix$"}).out.empty());

    // The key gave the line nothing: the next key lands right after "ab".
    brenix.Type("c");
    brenix.Key("Return");
    seen = brenix.WaitFor([](const Seen& s) { return s.Row(13).find("Name Accepted") != std::string::npos; },
                          "the name accepted");
    ASSERT_TRUE(seen);
    const std::string nameRow = seen->Row(12);
    EXPECT_EQ(nameRow.substr(nameRow.find("Login Name ? "), 17), "Login Name ? abc ") << nameRow;

    // On the desktop, with the pointer drawn where the window shows it.
    brenix.Type("pw");
    brenix.Key("Return");
    ASSERT_TRUE(
        brenix.WaitFor([](const Seen& s) { return s.Row(15).find("Password Accepted") != std::string::npos; },
                       "the password accepted"));
    brenix.Click(225, 360);
    brenix.Move(300, 200);
    seen = WaitForStatus(brenix, 300, 200);
    ASSERT_TRUE(seen);
    brenix.Key("Print");
    const std::optional<std::vector<uint8_t>> onDesktop = written("brenix-0003.png");
    ASSERT_TRUE(onDesktop);
    EXPECT_EQ(Differences(*seen, *onDesktop), 0);
    EXPECT_EQ(platform::ArrowPixel(0, 0), 1);
    EXPECT_EQ((*onDesktop)[200 * kWidth + 300], 0); // the arrow's tip, black over the dark grey

    brenix.Click(40, 467);
    EXPECT_TRUE(ExitedWith(brenix.Exit(), 0));
    EXPECT_EQ(FilesIn(folder_.Work()),
              (std::set<std::string>{"accounts.dat", "system2.qbf", "brenix-0001.png", "brenix-0002.png",
                                     "brenix-0003.png"}));
}

// ---- without a window ----------------------------------------------------------------------------

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome RunBrenix(const Folder& folder, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, Clock::duration limit = kDeadline) {
    std::vector<std::string> argv{BRENIX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    Redirect redirect;
    redirect.out = folder.Io() / "stdout";
    redirect.err = folder.Io() / "stderr";
    const pid_t pid = Spawn(argv, env, folder.Work(), redirect);
    Outcome outcome;
    outcome.status = WaitFor(pid, limit);
    outcome.out = ReadFile(redirect.out);
    outcome.err = ReadFile(redirect.err);
    return outcome;
}

// A user's shell outside a desktop: no display of any kind, and no video driver named. The program
// must neither wait before a window drawn into memory nor take long to say so.
TEST(WithoutAWindow, NoDisplayIsAnIllegalFunctionCallReportedOnTheTerminalAtOnce) {
    Folder folder;
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    // Standard input is no terminal, so the report's key wait goes on at once.
    const Outcome outcome =
        RunBrenix(folder, {}, Environment({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {}), 1s);
    EXPECT_TRUE(ExitedWith(outcome.status, 0)) << "not ended with 0 within a second";
    EXPECT_NE(outcome.out.find("\nIllegal function call in module BRENIX   at address "), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n\nHit any key to return to system\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("brenix: cannot open a window: "), std::string::npos) << outcome.err;
    EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"system2.qbf"});
}

TEST(WithoutAWindow, TakesNoArgumentsButHelp) {
    Folder folder;
    const std::vector<std::string> env = Environment({"DISPLAY", "WAYLAND_DISPLAY"}, {});
    const Outcome help = RunBrenix(folder, {"--help"}, env);
    EXPECT_TRUE(ExitedWith(help.status, 0));
    EXPECT_TRUE(help.out.starts_with("Usage: brenix\n")) << help.out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"script.txt"}, {"--help", "x"}, {"-h"}}) {
        const Outcome extra = RunBrenix(folder, args, env);
        EXPECT_TRUE(ExitedWith(extra.status, 2)) << args[0];
        EXPECT_NE(extra.err.find("takes no arguments"), std::string::npos) << extra.err;
        EXPECT_EQ(extra.out, "");
    }
    EXPECT_TRUE(FilesIn(folder.Work()).empty());
}

TEST(WithoutAWindow, RecordNeedsANewScriptFileAndRunsNothingWithout) {
    Folder folder;
    testing::WriteFile(folder.Work() / "old.txt", "mine");
    const std::vector<std::string> env = Environment({"DISPLAY", "WAYLAND_DISPLAY"}, {});
    const auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{BRENIX_RECORD_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        Redirect redirect;
        redirect.out = folder.Io() / "stdout";
        redirect.err = folder.Io() / "stderr";
        Outcome outcome;
        outcome.status = WaitFor(Spawn(argv, env, folder.Work(), redirect), kDeadline);
        outcome.out = ReadFile(redirect.out);
        outcome.err = ReadFile(redirect.err);
        return outcome;
    };
    const Outcome help = run({"--help"});
    EXPECT_TRUE(ExitedWith(help.status, 0));
    EXPECT_NE(help.out.find("--with-secrets"), std::string::npos) << help.out;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "needs the SCRIPT file to write"},
        {{"old.txt"}, "cannot make old.txt: File exists"},
        {{"--secrets", "new.txt"}, "unknown option '--secrets'"},
        {{"a.txt", "b.txt"}, "only one SCRIPT"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args);
        EXPECT_TRUE(ExitedWith(outcome.status, 2)) << c.message;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(ReadFile(folder.Work() / "old.txt"), "mine");
    EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"old.txt"});
}

} // namespace
} // namespace brenix::gui
