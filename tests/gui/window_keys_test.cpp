// The window from the keyboard alone: xdotool presses keys and never moves or clicks the mouse. The
// pointer keys (Ctrl+Shift with the arrows and Space) reach every button of the road, stop at the edge
// of the driver's range and never reach the program; the window manager learns the window's floor;
// full screen without a window manager shows the frame whole, and whole again after it.

#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gui/brenix_window.h"
#include "gui/x_session.h"
#include "hosts/common/pointer_arrow.h"
#include "machine/display.h"
#include "support/files.h"
#include "support/run_program.h"

namespace brenix::gui {
namespace {

// Keys only: each character of `text` as the key that types it, then Return.
void TypeLine(WindowedProgram& brenix, const std::string& text) {
    std::vector<std::string> args{"key", "--delay", "20"};
    for (const char ch : text)
        args.push_back(ch == ' ' ? "space" : std::string(1, ch));
    args.emplace_back("Return");
    brenix.Xdotool(args);
}

// `count` presses of Ctrl+Shift with `key` ("Left", "space"), as fast as they come.
void PointerKey(WindowedProgram& brenix, const std::string& key, int count = 1) {
    brenix.Xdotool({"key", "--delay", "0", "--repeat", std::to_string(count), "ctrl+shift+" + key});
}

// Presses enough to reach the bottom left corner from anywhere on the screen.
void ToTheBottomLeftCorner(WindowedProgram& brenix) {
    PointerKey(brenix, "Left", 100);
    PointerKey(brenix, "Down", 100);
}

// The frame pixels that differ from `reference`, with the arrow drawn at (x, y) where one is given.
int Differences(const Seen& seen, const hosts::Frame& reference, std::optional<std::pair<int, int>> arrow) {
    int differences = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int pixel = arrow ? hosts::ArrowPixel(x - arrow->first, y - arrow->second) : 0;
            const int expected = pixel == 1   ? 0
                                 : pixel == 2 ? 15
                                              : reference[static_cast<size_t>(y) * kWidth + x];
            if (seen.At(x, y) != expected) ++differences;
        }
    }
    return differences;
}

// Whether the desktop's status line reads the pointer at (x, y), whatever the numbers' widths.
bool ShowsStatusLine(const Seen& seen, int x, int y) {
    const std::string row = seen.Row(1);
    const std::string heading = "MOUSE STATUS=";
    if (!row.starts_with(heading)) return false;
    std::istringstream numbers(row.substr(heading.size()));
    int shownX = -1;
    int shownY = -1;
    return static_cast<bool>(numbers >> shownX >> shownY) && shownX == x && shownY == y;
}

const char* const kAccepted = "type owner\nkey Enter\ntype correct horse\nkey Enter\ntype correct horse\n"
                              "key Enter\n";

class KeysAlone : public OnAnXServer {};

TEST_F(KeysAlone, TheWholeRoadFromTheFirstStartToGoEndsWithStatusZero) {
    // The frame the login leaves once the password is accepted, on the headless host.
    const std::optional<hosts::Frame> accepted = ReplayFrame(BRENIX_SHIPPED_FONT, kAccepted);
    ASSERT_TRUE(accepted);

    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    TypeLine(brenix, "owner");
    TypeLine(brenix, "correct horse");
    ASSERT_TRUE(
        brenix.WaitFor([](const Seen& s) { return s.Row(15).find("Password again ? ") != std::string::npos; },
                       "the second password prompt"));
    TypeLine(brenix, "correct horse");
    ASSERT_TRUE(brenix.WaitFor(PasswordAccepted, "the password accepted"));

    // Ok: from the bottom left corner (0, 478), 15 steps up and 25 right, as the README gives it.
    ToTheBottomLeftCorner(brenix);
    PointerKey(brenix, "Up", 15);
    PointerKey(brenix, "Right", 25);
    const std::optional<Seen> onOk = brenix.WaitFor(
        [&](const Seen& s) {
            return Differences(s, *accepted, std::pair{200, 358}) == 0;
        },
        "the pointer on Ok at 200, 358 over the accepted login");
    ASSERT_TRUE(onOk);
    PointerKey(brenix, "space");
    ASSERT_TRUE(brenix.WaitFor([](const Seen& s) { return ShowsStatusLine(s, 200, 358); },
                               "the desktop's status line at 200, 358"));

    // GO!: from the same corner, one step up and two right.
    ToTheBottomLeftCorner(brenix);
    ASSERT_TRUE(brenix.WaitFor([](const Seen& s) { return ShowsStatusLine(s, 0, 478); },
                               "the status line at 0, 478"));
    PointerKey(brenix, "Up");
    PointerKey(brenix, "Right", 2);
    ASSERT_TRUE(brenix.WaitFor([](const Seen& s) { return ShowsStatusLine(s, 16, 470); },
                               "the status line at 16, 470 (on GO!)"));
    PointerKey(brenix, "space");
    EXPECT_TRUE(brenix.EndsWith(0));
    EXPECT_TRUE(brenix.WindowGone());
    EXPECT_EQ(brenix.Out(), "");
    EXPECT_EQ(brenix.Err(), "");
    EXPECT_TRUE(testing::FilesIn(folder_.Work()).contains("accounts.dat"));
}

TEST_F(KeysAlone, PointerKeysStopAtTheEdgeAndTheProgramNeverSeesThem) {
    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    // Thousands of presses in the middle of a typed line: were they the program's, Ctrl+Left would move
    // the cursor to the start of the word and Space would type blanks.
    brenix.Key("a");
    brenix.Key("b");
    PointerKey(brenix, "Left", 1500);
    PointerKey(brenix, "space", 1500);
    for (const char* key : {"Right", "Up", "Down"})
        PointerKey(brenix, key, 200);
    TypeLine(brenix, "c");
    std::optional<Seen> seen =
        brenix.WaitFor(NameAccepted, "the name accepted after thousands of presses of the pointer keys");
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->Row(12).find("Login Name ? abc"), std::string::npos) << seen->Row(12);
    TypeLine(brenix, "pw");
    ASSERT_TRUE(
        brenix.WaitFor([](const Seen& s) { return s.Row(15).find("Password again ? ") != std::string::npos; },
                       "the second password prompt"));
    TypeLine(brenix, "pw");
    ASSERT_TRUE(brenix.WaitFor(PasswordAccepted, "the password accepted"));
    ToTheBottomLeftCorner(brenix);
    PointerKey(brenix, "Up", 15);
    PointerKey(brenix, "Right", 25);
    PointerKey(brenix, "space");
    ASSERT_TRUE(brenix.WaitFor([](const Seen& s) { return ShowsStatusLine(s, 200, 358); },
                               "the desktop's status line at 200, 358"));

    // Far more presses than the screen is wide and high: the pointer stops in the corner of the range
    // the login set, 0..638 x 0..478.
    PointerKey(brenix, "Right", 300);
    PointerKey(brenix, "Down", 300);
    ASSERT_TRUE(brenix.WaitFor([](const Seen& s) { return ShowsStatusLine(s, 638, 478); },
                               "the status line at 638, 478"));
    // And no further: one press back is one step from the edge.
    PointerKey(brenix, "Left");
    PointerKey(brenix, "Up");
    ASSERT_TRUE(brenix.WaitFor([](const Seen& s) { return ShowsStatusLine(s, 630, 470); },
                               "the status line at 630, 470"));
    brenix.Signal(SIGTERM);
    EXPECT_TRUE(brenix.EndsWith(0));
    EXPECT_EQ(brenix.Err(), "");
}

TEST_F(KeysAlone, TheWindowManagerIsToldTheWindowIsNeverSmallerThan640By480) {
    if (!OnPath("xprop")) GTEST_SKIP() << "xprop is not installed (scripts/install-deps.sh)";
    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    const testing::RunResult hints = server_->RunTool({"xprop", "-id", brenix.Window(), "WM_NORMAL_HINTS"});
    ASSERT_EQ(hints.status, 0) << hints.err;
    EXPECT_NE(hints.out.find("program specified minimum size: 640 by 480"), std::string::npos) << hints.out;
    brenix.Signal(SIGTERM);
    EXPECT_TRUE(brenix.EndsWith(0));
}

TEST_F(KeysAlone, AltEnterWithoutAWindowManagerShowsTheFrameWholeAndWholeAgainAfter) {
    // The login prompt as the headless host leaves it; the pointer is hidden there.
    const std::optional<hosts::Frame> login = ReplayFrame(BRENIX_SHIPPED_FONT, "");
    ASSERT_TRUE(login);
    Brenix brenix(*server_, folder_);
    ASSERT_TRUE(brenix.FindWindow());
    std::optional<Seen> seen = brenix.WaitFor(LoginPromptShown, "the login prompt");
    ASSERT_TRUE(seen);
    const int width = seen->shot.width;
    const int height = seen->shot.height;
    ASSERT_EQ(Differences(*seen, *login, std::nullopt), 0);

    // Full screen: the window covers the 1280 x 1024 display, the frame whole and centred on black.
    brenix.Key("alt+Return");
    seen = brenix.WaitFor(
        [&](const Seen& s) {
            return s.shot.width == 1280 && s.shot.height == 1024 && Differences(s, *login, std::nullopt) == 0;
        },
        "the whole frame in a window covering the display");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->scale, 2);
    EXPECT_EQ(seen->borderY, 32);
    EXPECT_TRUE(seen->borderBlack);
    EXPECT_EQ(seen->unevenBlocks, 0);
    EXPECT_EQ(seen->offPalette, 0);
    const std::string geometry = brenix.Xdotool({"getwindowgeometry", brenix.Window()}).out;
    EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;

    // Back: the window as large as before, the frame whole again; and it still takes keys.
    brenix.Key("alt+Return");
    seen = brenix.WaitFor(
        [&](const Seen& s) {
            return s.shot.width == width && s.shot.height == height &&
                   Differences(s, *login, std::nullopt) == 0;
        },
        "the whole frame in the window as it was");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->unevenBlocks, 0);
    EXPECT_TRUE(seen->borderBlack);
    brenix.Key("x");
    EXPECT_TRUE(brenix.WaitFor(
        [](const Seen& s) { return s.Row(12).find("Login Name ? x") != std::string::npos; }, "the typed x"));
    brenix.Signal(SIGTERM);
    EXPECT_TRUE(brenix.EndsWith(0));
    EXPECT_EQ(brenix.Err(), "");
}

} // namespace
} // namespace brenix::gui
