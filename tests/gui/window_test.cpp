// brenix as a user runs it: a real window on an X server of its own (Xvfb), xdotool as the user's
// hands and xwd as the eyes. What the window shows is read back into frame pixels and compared with
// the frame the same road leaves on the headless host.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/x_session.h"
#include "hosts/window/pointer_arrow.h"
#include "support/files.h"

namespace brenix::gui {
namespace {

using testing::FilesIn;
using testing::ReadFile;

// A fresh folder for one test.
class Folder : public testing::TempFolder {
public:
    Folder() : TempFolder("brenix-window") {}
};

std::string StatusLine(int x, int y) {
    return "MOUSE STATUS= " + std::to_string(x) + std::string(12, ' ') + std::to_string(y);
}

// ---- the program ---------------------------------------------------------------------------------

// brenix in the test's folder with the shipped font beside it.
class Brenix : public WindowedProgram {
public:
    Brenix(const XServer& server, const Folder& folder)
        : WindowedProgram(server, {BRENIX_PROGRAM}, ProgramEnvironment(server), WithFont(folder),
                          folder.Io()) {}

private:
    static fs::path WithFont(const Folder& folder) {
        fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
        return folder.Work();
    }
    static std::vector<std::string> ProgramEnvironment(const XServer& server) {
        // SDL's and X's libraries keep some memory to the end: leak checking is for our own tests.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions =
            std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
        return Environment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                           {"DISPLAY=" + server.Display(), "SDL_AUDIODRIVER=dummy", asanOptions});
    }
};

bool LoginPromptShown(const Seen& seen) {
    return seen.Row(12).find("Login Name ? ") != std::string::npos;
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
    // The frame the same road leaves on the headless host, the pointer at (300, 200) on the desktop.
    const std::optional<replay::Frame> reference = ReplayFrame(
        BRENIX_SHIPPED_FONT,
        "type owner\nkey Enter\ntype correct horse\nkey Enter\nmouse 225 360 left\nmouse 300 200\n");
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
            const int arrow = window::ArrowPixel(x - 300, y - 200);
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

// ---- without a window ----------------------------------------------------------------------------

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome RunBrenix(const Folder& folder, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
    std::vector<std::string> argv{BRENIX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    Redirect redirect;
    redirect.out = folder.Io() / "stdout";
    redirect.err = folder.Io() / "stderr";
    const pid_t pid = Spawn(argv, env, folder.Work(), redirect);
    Outcome outcome;
    outcome.status = WaitFor(pid, kDeadline);
    outcome.out = ReadFile(redirect.out);
    outcome.err = ReadFile(redirect.err);
    return outcome;
}

TEST(WithoutAWindow, NoDisplayIsAnIllegalFunctionCallReportedOnTheTerminal) {
    Folder folder;
    // Standard input is no terminal, so the report's key wait goes on at once.
    const Outcome outcome =
        RunBrenix(folder, {}, Environment({"DISPLAY", "WAYLAND_DISPLAY"}, {"SDL_VIDEODRIVER=x11"}));
    EXPECT_TRUE(ExitedWith(outcome.status, 0));
    EXPECT_NE(outcome.out.find("\nIllegal function call in module BRENIX   at address "), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n\nHit any key to return to system\n"), std::string::npos) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with("brenix: cannot open a window: ")) << outcome.err;
    EXPECT_TRUE(FilesIn(folder.Work()).empty());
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

} // namespace
} // namespace brenix::gui