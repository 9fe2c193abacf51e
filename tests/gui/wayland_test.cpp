// brenix on Wayland: a weston of the test's own, nested in a window on the test's X server (its X11
// backend, with a seat: the X server's keyboard and mouse), or headless (no seat at all). The window
// shows the login window on weston and what is typed into it, from one thread; a compositor the video library
// cannot use is refused in one line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gui/brenix_window.h"

namespace brenix::gui {
namespace {

constexpr const char* kSocket = "brenix-test-wayland";

class OnWeston : public ::testing::Test {
protected:
    // Starts weston with `backend` ("x11", nested on the X server, or "headless"). Skips the test, with
    // weston's own words, where it cannot start.
    void Start(const std::string& backend) {
        if (!OnPath("weston")) GTEST_SKIP() << "weston is not installed (scripts/install-deps.sh)";
        fs::create_directory(Runtime());
        ::chmod(Runtime().c_str(), 0700);
        std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + Runtime().string()};
        if (backend == "x11") {
            for (const char* tool : {"Xvfb", "xwd"}) {
                if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
            }
            server_ = std::make_unique<XServer>(folder_.Io() / "xvfb.log");
            ASSERT_FALSE(server_->Display().empty()) << testing::ReadFile(folder_.Io() / "xvfb.log");
            set.push_back("DISPLAY=" + server_->Display());
        }
        weston_ = std::make_unique<testing::StartedProgram>(
            std::vector<std::string>{"weston", "--backend=" + backend + "-backend.so", "--use-pixman",
                                     std::string("--socket=") + kSocket, "--idle-time=0", "--width=1000",
                                     "--height=800", "--log=" + (folder_.Io() / "weston.log").string()},
            testing::RunOptions{.folder = folder_.Work(),
                                .environment = testing::WithVariables(testing::CleanEnvironment(), set),
                                .timeLimit = std::chrono::minutes(5)});
        const bool up = WaitUntil([&] { return fs::exists(Runtime() / kSocket) || weston_->Ended(); });
        if (!up || weston_->Ended()) {
            GTEST_SKIP() << "weston did not start: " << testing::ReadFile(folder_.Io() / "weston.log")
                         << weston_->Err();
        }
    }

    void TearDown() override {
        if (weston_ != nullptr) {
            weston_->Signal(SIGTERM);
            weston_->Wait(std::chrono::seconds(10));
        }
    }

    fs::path Runtime() const { return folder_.Root() / "run"; }

    // A user's environment on the compositor alone: no X display to fall back on.
    std::vector<std::string> WaylandEnvironment() const {
        return testing::WithVariables(testing::CleanEnvironment(),
                                      {"XDG_RUNTIME_DIR=" + Runtime().string(),
                                       std::string("WAYLAND_DISPLAY=") + kSocket, NoLeakCheck()});
    }

    fs::path WithFont() const {
        if (!fs::exists(folder_.Work() / "system2.qbf"))
            fs::copy_file(BRENIX_SHIPPED_FONT, folder_.Work() / "system2.qbf");
        return folder_.Work();
    }

    Folder folder_;
    std::unique_ptr<XServer> server_;
    std::unique_ptr<testing::StartedProgram> weston_;
};

// The frame as weston's output shows it, and where its top-left corner stands on the X screen.
struct FrameOnScreen {
    Seen seen;
    int x = 0;
    int y = 0;
};

// The frame where it stands in weston's output: the login screen's dark grey from its top-left corner,
// at scale 1 or 2, with the login prompt read back from its pixels.
std::optional<FrameOnScreen> FindFrame(const Shot& shot) {
    const machine::Rgb grey = machine::kPalette[8];
    const auto greyAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < shot.width && y < shot.height && Same(shot.At(x, y), grey);
    };
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (!greyAt(x, y) || greyAt(x - 1, y) || greyAt(x, y - 1)) continue;
            for (const int scale : {2, 1}) {
                if (!greyAt(x + kWidth * scale - 1, y) || !greyAt(x, y + kHeight * scale - 1)) continue;
                Shot part;
                part.width = kWidth * scale;
                part.height = kHeight * scale;
                for (int py = 0; py < part.height; ++py) {
                    for (int px = 0; px < part.width; ++px)
                        part.pixels.push_back(shot.At(x + px, y + py));
                }
                if (std::optional<Seen> seen = ReadFrame(std::move(part)); seen && LoginPromptShown(*seen))
                    return FrameOnScreen{std::move(*seen), x, y};
            }
        }
    }
    return std::nullopt;
}

// The threads of a running process.
int ThreadsOf(pid_t pid) {
    int threads = 0;
    std::error_code error;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    for (fs::directory_iterator task(tasks, error), end; !error && task != end; task.increment(error))
        ++threads;
    return threads;
}

TEST_F(OnWeston, TheLoginWindowShowsOnAWaylandCompositorAndTypingReachesIt) {
    Start("x11");
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh)";
    testing::StartedProgram brenix({BRENIX_PROGRAM, "--here"},
                                   {.folder = WithFont(), .environment = WaylandEnvironment()});
    std::optional<FrameOnScreen> seen;
    const auto look = [&](const std::function<bool(const Seen&)>& wanted) {
        return WaitUntil([&] {
            if (brenix.Ended()) return true;
            const testing::RunResult shot = server_->RunTool({"xwd", "-root", "-silent"});
            const std::optional<Shot> picture = ParseXwd(shot.out);
            if (picture) seen = FindFrame(*picture);
            return seen.has_value() && wanted(seen->seen);
        });
    };
    ASSERT_TRUE(look([](const Seen&) { return true; }) && seen)
        << "no login window on weston; brenix: " << brenix.Err();
    ASSERT_FALSE(brenix.Ended()) << brenix.Err();
    EXPECT_EQ(seen->seen.offPalette, 0);
    // Drawn through shared memory of its own: no OpenGL, whose software rasteriser runs a thread per core.
    EXPECT_EQ(ThreadsOf(brenix.Pid()), 1);

    // Each key shown before the next is typed: every present writes another of the buffers, which
    // has to catch up on what the others showed.
    const int scale = seen->seen.scale;
    server_->RunTool({"xdotool", "mousemove", std::to_string(seen->x + 320 * scale),
                      std::to_string(seen->y + 240 * scale)});
    std::string typed;
    for (const char key : std::string("owner")) {
        typed += key;
        server_->RunTool({"xdotool", "type", std::string(1, key)});
        ASSERT_TRUE(look([&](const Seen& s) {
            return s.Row(12).find("Login Name ? " + typed) != std::string::npos;
        })) << "\""
            << typed
            << "\" did not show; the frame's row: " << (seen ? seen->seen.Row(12) : std::string("no frame"))
            << "; brenix: " << brenix.Err();
    }
    server_->RunTool({"xdotool", "key", "Return"});
    ASSERT_TRUE(look(NameAccepted)) << "no \"Name Accepted\"; brenix: " << brenix.Err();
    EXPECT_NE(seen->seen.Row(12).find("Login Name ? owner"), std::string::npos) << seen->seen.Row(12);
    EXPECT_EQ(seen->seen.offPalette, 0);
    EXPECT_EQ(seen->seen.unevenBlocks, 0);
    EXPECT_EQ(ThreadsOf(brenix.Pid()), 1);

    brenix.Signal(SIGTERM);
    const std::optional<testing::RunResult> ended = brenix.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->ExitedWith(0)) << testing::Describe(*ended);
    EXPECT_EQ(ended->err, "");
}

TEST_F(OnWeston, ACompositorWithoutASeatIsRefusedInOneLineNotACrash) {
    Start("headless");
    for (const bool chosen : {false, true}) {
        std::vector<std::string> environment = WaylandEnvironment();
        if (chosen) environment = testing::WithVariables(environment, {"SDL_VIDEODRIVER=wayland"});
        const testing::RunResult run = testing::RunProgram(
            {BRENIX_PROGRAM, "--here"}, {.folder = WithFont(), .environment = environment});
        EXPECT_EQ(run.signal, 0) << testing::Describe(run);
        EXPECT_NE(run.err.find(std::string("brenix: cannot open a window: ") +
                               (chosen ? "" : "x11: DISPLAY is not set; ") + "wayland: the compositor of " +
                               kSocket + " offers no seat (keyboard or mouse)"),
                  std::string::npos)
            << run.err;
    }
}

} // namespace
} // namespace brenix::gui
