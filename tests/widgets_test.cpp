/*
 * Checks the painters of buttons, panels, boxes and windows pixel by pixel, then the screen and
 * files that the whole program leaves when it stops at the login. The fixture's Paint runs one
 * painter inside a program on a fresh TestHost and hands back the finished screen, which the
 * table-driven tests probe at chosen points. The boot test calls RunProgram itself and reads the
 * host's screen after the run has been stopped.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "fonttext/font_text.h"
#include "shell/shell.h"
#include "support/files.h"
#include "support/font_builder.h"
#include "support/test_host.h"
#include "widgets/widgets.h"

namespace brenix {
namespace {

using testing::RunInProgram;
using testing::TestHost;

// Each test runs in a folder of its own, with a font in which 'O' is one solid 16-pixel column.
class Painters : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the write: the font's name is relative, so it lands in whatever folder is
        // current, and Paint opens it by the same name.
        folder_.Enter();
        testing::WriteRecords("font.qbf", testing::MakeFont(1, 4, 1, {{'O', {-1}}}));
    }
    // Paints on a dark-grey screen with the test font open as file 1.
    static machine::Display Paint(const std::function<void()>& painter) {
        TestHost host;
        RunInProgram(host, [&] {
            // Colour 8 differs from the 0, 7 and 15 of the widgets' edges and faces, so a pixel
            // the painter missed, or one it painted outside its bounds, shows up in a probe.
            DrawLine(0, 0, 640, 480, 8, kSolid, DrawMode::FilledBox);
            OpenFontFile("font.qbf", 1);
            painter();
        });
        // Returned by value, since Screen() refers into the host, which ends with this function.
        return host.Screen();
    }
    testing::TempFolder folder_{"brenix-widgets"};
};

// A screen position and the palette index expected there, such as 0 black, 7 light grey, 8 dark
// grey or 15 white.
struct Probe {
    int x, y, colour;
};

// Both corners of a widget's rectangle belong to it: a button from 10 to 50 has edge pixels at x =
// 10 and x = 50, while 9 and 51 keep the background. Where a light and a dark outer edge meet, at
// (10, 30) and (50, 10), the bottom and right edges' colour wins.
TEST_F(Painters, EdgesAndCorners) {
    const struct {
        const char* what;
        std::function<void()> painter;
        std::vector<Probe> probes;
    } cases[] = {
        {"raised button",
         [] { DrawRaisedButton(10, 10, 50, 30, "", 0); },
         {{30, 20, 7},
          {10, 10, 15},
          {10, 20, 15},
          {30, 10, 15},
          {10, 30, 0},
          {50, 10, 0},
          {50, 30, 0},
          {30, 30, 0},
          {50, 20, 0},
          {9, 10, 8},
          {51, 30, 8}}},
        {"pressed button",
         [] { DrawPressedButton(10, 10, 50, 30, "", 15); },
         {{30, 20, 8},
          {10, 10, 0},
          {10, 20, 0},
          {30, 10, 0},
          {10, 30, 15},
          {50, 10, 15},
          {50, 30, 15},
          {30, 30, 15},
          {50, 20, 15}}},
        {"inset panel",
         [] { DrawInsetPanel(10, 10, 50, 30, "", 0); },
         {{30, 20, 7}, {10, 10, 0}, {10, 20, 0}, {30, 10, 0}, {10, 30, 15}, {50, 10, 15}, {50, 30, 15}}},
        {"sunken box",
         [] { DrawSunkenBox(10, 10, 50, 30); },
         {{30, 20, 0}, {10, 10, 8}, {10, 20, 8}, {30, 10, 8}, {10, 30, 15}, {50, 10, 15}, {50, 30, 15}}},
        {"window",
         [] { DrawWindow(100, 100, 538, 378, ""); },
         {{100, 100, 0}, {538, 100, 0},  {100, 378, 0},  {538, 378, 0},  {300, 100, 0},
          {300, 378, 0}, {101, 101, 15}, {537, 101, 15}, {101, 377, 15}, {537, 377, 7},
          {537, 300, 7}, {300, 377, 7},  {300, 300, 7},  {105, 105, 1},  {533, 120, 1},
          {104, 105, 7}, {105, 121, 7},  {534, 110, 7},  {99, 100, 8},   {539, 378, 8}}},
        {"a widget 6 pixels wide is drawn in full",
         [] { DrawRaisedButton(632, 452, 638, 477, "", 0); },
         {{632, 452, 15}, {632, 477, 0}, {638, 452, 0}, {635, 460, 7}, {637, 476, 7}, {639, 460, 8}}},
    };
    for (const auto& c : cases) {
        const machine::Display screen = Paint(c.painter);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(screen.At(p.x, p.y), p.colour) << c.what << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

// For example, a button at (150, 350) has its label's first pixel at (160, 353). A colour of -1
// marks the case whose label falls off the screen; its x and y are not read.
TEST_F(Painters, LabelsStartTenRightAndThreeDownInTheirColour) {
    const struct {
        const char* what;
        std::function<void()> painter;
        int x, y, colour;
    } cases[] = {
        {"raised", [] { DrawRaisedButton(150, 350, 300, 370, "O", 0); }, 160, 353, 0},
        {"pressed", [] { DrawPressedButton(150, 350, 300, 370, "O", 15); }, 160, 353, 15},
        {"inset", [] { DrawInsetPanel(570, 452, 630, 477, "O", 0); }, 580, 455, 0},
        {"window title", [] { DrawWindow(100, 100, 538, 378, "O"); }, 110, 103, 15},
        {"a label runs past a narrow widget", [] { DrawRaisedButton(632, 452, 638, 477, " O", 0); }, 646, 455,
         -1},
    };
    for (const auto& c : cases) {
        const machine::Display screen = Paint(c.painter);
        // The widget ends at x = 638, so column 639 is the only one on screen to its right and
        // must still be background.
        if (c.colour < 0) {
            // Off the screen: nothing of the label lands on it.
            EXPECT_EQ(screen.At(639, 460), 8) << c.what;
            continue;
        }
        for (int dy = 0; dy < 16; ++dy) {
            EXPECT_EQ(screen.At(c.x, c.y + dy), c.colour) << c.what << " row " << dy;
        }
        // Guards against a filled block of the label's colour, which would pass the loop above.
        EXPECT_NE(screen.At(c.x + 1, c.y + 8), c.colour) << c.what; // one column only
    }
}

TEST_F(Painters, BootPaintsDarkGreyAndLeavesAnEmptyFont) {
    TestHost host;
    // With no keys the run stops at the login window's first key read.
    EXPECT_THROW(RunProgram(host), machine::HostStop);
    const machine::Display& screen = host.Screen();
    EXPECT_EQ(screen.mode, machine::DisplayMode::Graphics);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Leaves out the login window's rectangle, edges included.
            if (x < 100 || x > 538 || y < 100 || y > 378) {
                // ASSERT ends the test at the first wrong pixel; EXPECT could report up to 184,719
                // of them.
                ASSERT_EQ(screen.At(x, y), 8) << x << ", " << y;
            }
        }
    }
    // Must hold before the size is asked for, because file_size throws when the file is missing.
    ASSERT_TRUE(std::filesystem::exists("system2.qbf"));
    EXPECT_EQ(std::filesystem::file_size("system2.qbf"), 0u);
    EXPECT_EQ(mouseCode, std::string(mouseCodeBytes, ' ')); // not built before the login waits for a click
}

} // namespace
} // namespace brenix
