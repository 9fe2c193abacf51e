/*
 * Exercises the services a program calls for drawing, console output, the clock, data items,
 * record files and error reports. A test builds a TestHost, sets what the host should offer
 * (clock, version, keys, graphics), passes a short body to RunInProgram, and then compares the
 * pixels, text rows or values left behind. Host settings have to be in place before the run, since
 * the body executes inside that call. Tests of failures go through ReportOf, which captures the
 * screen during the key wait, and ShowsError, which looks for the report among the captured rows.
 * Tests of record files work in a temporary folder with relative names, and hosts created within
 * one test see the same files.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <regex>
#include <set>
#include <sys/stat.h>

#include "services/int16.h"
#include "services/run_time.h"
#include "support/files.h"
#include "support/test_host.h"

namespace brenix {
namespace {

using testing::RunInProgram;
using testing::TestHost;
using Pixel = std::pair<int, int>;

// Colour 0 counts as unlit, so a pixel painted in colour 0 cannot be told from one never painted.
// The tests that use this set draw in colour 15 for that reason. A set also drops the drawing
// order: order shows only through which style bit reaches which pixel.
std::set<Pixel> LitPixels(const machine::Display& display) {
    std::set<Pixel> lit;
    for (int y = 0; y < machine::Display::kHeight; ++y) {
        for (int x = 0; x < machine::Display::kWidth; ++x) {
            if (display.At(x, y) != 0) lit.insert({x, y});
        }
    }
    return lit;
}

// The coordinates are signed 16-bit values so that a case can start left of or above the screen.
// The style is kept as a plain number and cast to LineStyle at the call, which lets a case use any
// bit pattern.
struct LineCase {
    const char* what;
    int16_t x1, y1, x2, y2;
    uint16_t style;
    DrawMode mode;
    std::set<Pixel> expected;
};

TEST(DrawLine, StylesModesAndClipping) {
    // Bit 15 of the style goes to the first pixel and each further pixel takes the next lower bit.
    // For 0xAAAA from x 0 to 5 the bits are 1,0,1,0,1,0, so x 0, 2 and 4 light up. Clipping does
    // not restart the count: from x -2 with 0x8000 the only set bit falls on x -2, off the screen,
    // and nothing is lit.
    const LineCase cases[] = {
        {"bit 15 sets the top pixel", 5, 10, 5, 25, 0x8000, DrawMode::Line, {{5, 10}}},
        {"bit 0 sets the bottom pixel", 5, 10, 5, 25, 0x0001, DrawMode::Line, {{5, 25}}},
        {"vertical lines start at the first point", 5, 25, 5, 10, 0x8000, DrawMode::Line, {{5, 25}}},
        {"other lines start at the smaller x", 10, 3, 7, 3, 0x8000, DrawMode::Line, {{7, 3}}},
        {"alternate bits", 0, 0, 5, 0, 0xAAAA, DrawMode::Line, {{0, 0}, {2, 0}, {4, 0}}},
        {"the style repeats after 16 pixels", 0, 0, 0, 17, 0x8000, DrawMode::Line, {{0, 0}, {0, 16}}},
        {"diagonal", 3, 3, 0, 0, 0xFFFF, DrawMode::Line, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep", 0, 0, 1, 3, 0xFFFF, DrawMode::Line, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"a single point", 7, 7, 7, 7, 0xFFFF, DrawMode::Line, {{7, 7}}},
        {"cut at the left edge", -2, 0, 1, 0, 0xFFFF, DrawMode::Line, {{0, 0}, {1, 0}}},
        {"cut pixels use up their bits", -2, 0, 1, 0, 0x8000, DrawMode::Line, {}},
        {"wholly off the screen", 700, 10, 800, 10, 0xFFFF, DrawMode::Line, {}},
        {"below the screen", 0, 480, 0, 500, 0xFFFF, DrawMode::Line, {}},
        {"box outline",
         2,
         2,
         4,
         4,
         0xFFFF,
         DrawMode::Box,
         {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}},
        // The style's bits 13, 8 and 2 run on over the 20 pixels of the four edges in their order:
        // y = 23 takes bits 15-10 (bit 13 at x 12), y = 20 bits 9-4 (bit 8 at x 11), x = 15 bits 3-0
        // from y 20 down (bit 2 at y 21), x = 10 bits 15-12 again (bit 13 at y 22). An edge more, less
        // or out of its place shifts what every later edge shows.
        {"box outline: four edges in order, one style running on",
         10,
         20,
         15,
         23,
         0x2104,
         DrawMode::Box,
         {{12, 23}, {11, 20}, {15, 21}, {10, 22}}},
        {"filled box ignores the style",
         2,
         2,
         3,
         3,
         0x0000,
         DrawMode::FilledBox,
         {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        {"filled box with swapped corners",
         3,
         3,
         2,
         2,
         0xFFFF,
         DrawMode::FilledBox,
         {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        {"filled box off the screen has its corners moved onto it",
         -10,
         -10,
         -5,
         -5,
         0xFFFF,
         DrawMode::FilledBox,
         {{0, 0}}},
    };
    for (const auto& c : cases) {
        // A new host for each case gives it its own screen; with a shared one, pixels of earlier
        // cases would appear in the later sets.
        TestHost host;
        RunInProgram(host,
                     [&] { DrawLine(c.x1, c.y1, c.x2, c.y2, 15, static_cast<LineStyle>(c.style), c.mode); });
        // Comparing whole sets fails on a stray pixel as well as on a missing one.
        EXPECT_EQ(LitPixels(host.Screen()), c.expected) << c.what;
    }
}

// The corner (640, 480) lies one past the last column and row, which are 639 and 479. The filled
// box has its corners moved onto the screen and so covers all of it, while the outline is only
// cut, so its right and bottom edges disappear.
TEST(DrawLine, WholeScreenCorners) {
    TestHost host;
    RunInProgram(host, [] { DrawLine(0, 0, 640, 480, 8, kSolid, DrawMode::FilledBox); });
    for (const uint8_t c : host.Screen().pixels)
        ASSERT_EQ(c, 8);

    TestHost outline;
    RunInProgram(outline, [] { DrawLine(0, 0, 640, 480, 15, kSolid, DrawMode::Box); });
    // The top edge has 640 pixels and the left edge 480. Both contain (0, 0), which the set holds
    // once, so 1119 are expected.
    const auto lit = LitPixels(outline.Screen());
    EXPECT_EQ(lit.size(), 640u + 480u - 1u); // only the top and left edges are on the screen
    EXPECT_TRUE(lit.count({639, 0}) && lit.count({0, 479}));
    EXPECT_FALSE(lit.count({639, 479}));
}

TEST(DrawLine, LeavesZeroBitsAsTheyWere) {
    TestHost host;
    RunInProgram(host, [] {
        DrawLine(0, 0, 640, 480, 8, kSolid, DrawMode::FilledBox);
        // 0xF000 sets bits 15 to 12, so y 1 to 4 turn to colour 15. At y 5 the line takes bit 11,
        // which is zero, and the 8 from the fill has to remain there.
        DrawLine(1, 1, 1, 16, 15, static_cast<LineStyle>(0xF000), DrawMode::Line);
    });
    EXPECT_EQ(host.Screen().At(1, 4), 15);
    EXPECT_EQ(host.Screen().At(1, 5), 8);
}

// Console output: what a sequence of writes leaves on the screen.
struct ConsoleCase {
    const char* what;
    std::function<void()> writes;
    // Rows count from 1. Only the rows listed here are compared, so a case has to name a row, if
    // need be with an empty text, to prove that nothing was written there. Trailing blanks are not
    // part of the expected text.
    std::vector<std::pair<int, std::string>> rows; // row number, its text
};

TEST(Console, WaitZonesLineEndsAndScrolling) {
    const ConsoleCase cases[] = {
        {"the status line",
         [] {
             WriteText("MOUSE STATUS=", TextEnding::None);
             // A number takes a sign column, its digits and one blank. After the 13 characters of
             // the text, 320 fills columns 14 to 18 and leaves the cursor in 19. Zones begin at
             // columns 1, 15, 29, 43 and 57, so the next number starts in 29 and its digits in 30.
             WriteNumber(320, TextEnding::NextZone);
             WriteNumber(240, TextEnding::LineEnd);
             WriteText("#", TextEnding::None);
         },
         {{1, "MOUSE STATUS= 320            240"}, {2, "#"}}},
        {"a falling y leaves the end of the longer one",
         [] {
             // The first pass leaves the digits 2, 4, 0 in columns 30 to 32. The second writes a
             // blank, 5 and a blank over columns 29 to 31, so the old 0 in column 32 stays
             // visible. Numbers erase no more than the columns they fill.
             for (const int16_t y : {int16_t{240}, int16_t{5}}) {
                 SetTextCursor(1, 1);
                 WriteText("MOUSE STATUS=", TextEnding::None);
                 WriteNumber(320, TextEnding::NextZone);
                 WriteNumber(y, TextEnding::LineEnd);
             }
         },
         {{1, "MOUSE STATUS= 320            5 0"}}},
        {"number formats",
         [] {
             // The sign column holds a blank for zero and positive numbers and a minus for
             // negative ones. That is why two blanks stand between -32768 and 32767: one ends the
             // first number, the other is the sign column of the second.
             WriteNumber(0, TextEnding::None);
             WriteNumber(-5, TextEnding::None);
             WriteNumber(-32768, TextEnding::None);
             WriteNumber(32767, TextEnding::None);
             WriteText("#", TextEnding::None);
         },
         {{1, " 0 -5 -32768  32767 #"}}},
        {"next zone from a zone's first column runs to the following zone",
         [] {
             // The number fills columns 12 to 14 and the cursor stops on 15, itself the start of a
             // zone. Moving on must still advance, so the mark lands in column 29 and not in 15.
             SetTextCursor(1, 12);
             WriteNumber(1, TextEnding::NextZone); // ends in column 15
             WriteText("#", TextEnding::None);
         },
         {{1, std::string(11, ' ') + " 1" + std::string(15, ' ') + "#"}}},
        {"next zone from column 57 on is a line end",
         [] {
             SetTextCursor(3, 54);
             WriteNumber(1, TextEnding::NextZone); // ends in column 57
             WriteText("#", TextEnding::None);
         },
         {{3, std::string(53, ' ') + " 1"}, {4, "#"}}},
        {"next zone from column 56 still fits",
         [] {
             SetTextCursor(3, 53);
             WriteNumber(1, TextEnding::NextZone); // ends in column 56: one blank to 57
             WriteText("#", TextEnding::None);
         },
         {{3, std::string(52, ' ') + " 1" + std::string(2, ' ') + "#"}}},
        {"the cursor waits after column 80",
         [] {
             // Y fills column 80 without moving to row 6. If the move came at once rather than
             // with the next character, a text ending in the last column would already have left
             // its row.
             SetTextCursor(5, 79);
             WriteText("XY", TextEnding::None);
             SetTextCursor(7, 1);
             WriteText("-", TextEnding::None);
         },
         {{5, std::string(78, ' ') + "XY"}, {6, ""}, {7, "-"}}},
        {"the character after the wait goes to the next row",
         [] {
             SetTextCursor(5, 1);
             WriteText(std::string(80, 'a'), TextEnding::None);
             WriteText("b", TextEnding::None);
         },
         {{5, std::string(80, 'a')}, {6, "b"}}},
        {"an item that does not fit starts on a new row",
         [] {
             // Six columns are left from column 75 and the text needs eight, so it moves down
             // whole and row 5 stays empty.
             SetTextCursor(5, 75);
             WriteText("TOO LONG", TextEnding::None);
         },
         {{5, ""}, {6, "TOO LONG"}}},
        {"a long item from column 1 runs on",
         [] { WriteText(std::string(100, 'z'), TextEnding::None); },
         {{1, std::string(80, 'z')}, {2, std::string(20, 'z')}}},
        {"a line end on row 29 scrolls rows 1 to 29",
         [] {
             // Rows 1 to 29 move up by one: TOP is lost, SECOND goes from row 2 to row 1 and LAST
             // from 29 to 28. Row 30 lies outside the scrolled window, so KEY LINE keeps its
             // place.
             WriteText("TOP", TextEnding::None);
             SetTextCursor(2, 1);
             WriteText("SECOND", TextEnding::None);
             SetTextCursor(30, 1);
             WriteText("KEY LINE", TextEnding::None);
             SetTextCursor(29, 1);
             WriteText("LAST", TextEnding::LineEnd);
             WriteText("#", TextEnding::None);
         },
         {{1, "SECOND"}, {28, "LAST"}, {29, "#"}, {30, "KEY LINE"}}},
        {"a line end on row 30 scrolls too and lands on row 29",
         [] {
             // The X stays on row 30, because the scroll it causes moves only the rows above it.
             // ABOVE goes from 29 to 28, and the next text starts on the emptied row 29.
             SetTextCursor(29, 1);
             WriteText("ABOVE", TextEnding::None);
             SetTextCursor(30, 1);
             WriteText("X", TextEnding::LineEnd);
             WriteText("#", TextEnding::None);
         },
         {{28, "ABOVE"}, {29, "#"}, {30, "X"}}},
    };
    for (const auto& c : cases) {
        TestHost host;
        RunInProgram(host, c.writes);
        for (const auto& [row, text] : c.rows)
            EXPECT_EQ(host.Row(row), text) << c.what << ", row " << row;
    }
}

TEST(Console, CellsAreOpaqueAndScrollingMovesPixels) {
    TestHost host;
    RunInProgram(host, [] {
        DrawLine(0, 0, 640, 480, 8, kSolid, DrawMode::FilledBox);
        WriteText("A", TextEnding::None);
        DrawLine(100, 20, 100, 20, 14, kSolid, DrawMode::Line); // in row 2
        SetTextCursor(29, 1);
        // An empty text with a line end on row 29 causes the scroll without drawing any character
        // of its own.
        WriteText("", TextEnding::LineEnd);
    });
    // A text row is 16 pixels high, so the pixel at y 20 moves to y 4. Its old place receives what
    // was at y 36, which is the fill colour 8. Row 29 covers y 448 to 463, and row 30 begins at
    // 464.
    const auto& screen = host.Screen();
    EXPECT_EQ(screen.At(100, 4), 14); // moved up one text row
    EXPECT_EQ(screen.At(100, 20), 8);
    EXPECT_EQ(screen.At(3, 463), 0);          // the freed row 29 is black
    EXPECT_EQ(screen.At(3, 470), 8);          // row 30 is left alone
    EXPECT_EQ(host.Row(1).substr(0, 1), " "); // the "A" scrolled away
}

// The hosts compare and copy only the rows the display marks as written: every drawing marks the rows
// it wrote, and no more than the rows it reaches, so that a small change stays a small present.
TEST(Display, EachDrawingMarksTheRowsItWrote) {
    struct MarkCase {
        const char* what;
        std::function<void()> draw;
        int top, bottom; // the rows marked; top > bottom for none
    };
    // Text row 3 covers y 32 to 47, since (3 - 1) * 16 = 32. Scrolling touches the 29 rows of the
    // window, and 29 * 16 = 464 gives y 0 to 463. The line below the screen uses top 1 and bottom
    // 0, a range no row can satisfy.
    const MarkCase cases[] = {
        {"a line, from its lower end", [] { DrawLine(30, 40, 10, 20, 15, kSolid, DrawMode::Line); }, 20, 40},
        {"a box's outline", [] { DrawLine(5, 100, 50, 90, 15, kSolid, DrawMode::Box); }, 90, 100},
        {"a box cut by the bottom edge", [] { DrawLine(5, 470, 50, 600, 15, kSolid, DrawMode::Box); }, 470,
         479},
        {"a filled box with its corners moved onto the screen",
         [] { DrawLine(-10, -10, -5, -5, 15, kSolid, DrawMode::FilledBox); }, 0, 0},
        {"a line below the screen", [] { DrawLine(0, 480, 0, 500, 15, kSolid, DrawMode::Line); }, 1, 0},
        {"a character of text row 3",
         [] {
             SetTextCursor(3, 5);
             WriteText("A", TextEnding::None);
         },
         32, 47},
        {"scrolling the text window up",
         [] {
             SetTextCursor(29, 1);
             WriteText("", TextEnding::LineEnd);
         },
         0, 463},
        {"clearing the screen", [] { ClearScreen(); }, 0, 479},
    };
    for (const auto& c : cases) {
        TestHost host;
        machine::Display& display = host.GetMachine().display;
        std::vector<uint8_t> before;
        uint64_t generation = 0;
        RunInProgram(host, [&] {
            // The fill and the single pixel of another colour give the later drawing something to
            // change; on a blank screen, clearing or scrolling would leave the pixels equal and
            // the comparison of contents would prove nothing.
            DrawLine(0, 0, 639, 479, 8, kSolid, DrawMode::FilledBox);
            DrawLine(100, 20, 100, 20, 14, kSolid, DrawMode::Line);
            before.assign(display.pixels.begin(), display.pixels.end());
            // Taken after the background is drawn and just before the case runs, so that a row
            // stamped with a higher number can only have been marked by the case itself.
            generation = display.generation;
            c.draw();
        });
        // The display's own number has to rise for all cases, even for the line below the screen
        // that marks no row.
        EXPECT_GT(display.generation, generation) << c.what;
        for (int y = 0; y < machine::Display::kHeight; ++y) {
            const bool marked = display.rowGeneration[static_cast<size_t>(y)] > generation;
            // Checks both directions: rows inside the range must be marked and rows outside it
            // must not be.
            EXPECT_EQ(marked, y >= c.top && y <= c.bottom) << c.what << ": row " << y;
            const auto row = static_cast<std::ptrdiff_t>(y) * machine::Display::kWidth;
            const bool written =
                !std::equal(before.begin() + row, before.begin() + row + machine::Display::kWidth,
                            display.pixels.begin() + row);
            // Relies on the pixels and not on the table, so it also catches a range that was
            // entered too narrow. A marked row whose pixels stayed equal is allowed, as when a
            // drawing repeats the colour already there.
            EXPECT_TRUE(marked || !written) << c.what << ": row " << y << " written but not marked";
        }
    }
}

// Runs a program that fails and returns what the screen showed while the report waited for its key.
std::vector<std::string> ReportOf(TestHost& host, const std::function<void()>& body,
                                  int* exitCode = nullptr) {
    // Stays empty if the program ends without waiting for a key, and ShowsError then finds no
    // match, so a report that never appears fails the test.
    std::vector<std::string> shown;
    host.keys = {'k'};
    // The rows have to be copied during the wait, because the end of the program clears the
    // display. The mode decides which rows to read: a report can appear on the graphics screen or,
    // when graphics could not be set, on the text screen.
    host.onKeyWait = [&](TestHost& h) {
        shown = h.GetMachine().display.mode == machine::DisplayMode::Graphics ? h.Text() : h.TextModeRows();
    };
    const int code = RunInProgram(host, body);
    if (exitCode) *exitCode = code;
    return shown;
}

bool ShowsError(const std::vector<std::string>& rows, const std::string& message) {
    // The whole row has to match, so "Bad file name" does not accept a row saying "Bad file name
    // or number". The message becomes part of the pattern, so a new one with characters special to
    // regular expressions, such as a bracket or a question mark, would need escaping.
    const std::regex report(message + " in module BRENIX   at address [0-9A-F]{4}:[0-9A-F]{4}");
    for (const auto& row : rows) {
        if (std::regex_match(row, report)) return true;
    }
    return false;
}

TEST(ErrorReport, TextRowsKeyWaitAndExitCode) {
    TestHost host;
    int exitCode = -1;
    int line = 0;
    const auto rows = ReportOf(
        host,
        [&] {
            SetTextCursor(5, 1);
            WriteText("before", TextEnding::None);
            host.GetMachine().keyboard.Push('x'); // typed ahead: the report drops it
            line = __LINE__ + 1;
            ReadRecord(7, 1);
        },
        &exitCode);
    EXPECT_EQ(exitCode, 0);
    // Stops the test here if nothing was captured, since the checks below index the rows up to 7.
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[4], "before");
    char offset[8];
    std::snprintf(offset, sizeof offset, "%04X", line);
    EXPECT_TRUE(std::regex_match(
        rows[5],
        std::regex(std::string("Bad file name or number in module BRENIX   at address [0-9A-F]{4}:") +
                   offset)))
        << rows[5];
    // The captured rows count from 0, so text row 5 is rows[4]. The report starts on the row after
    // the unfinished text, followed by an empty row and the prompt.
    EXPECT_EQ(rows[6], "");
    EXPECT_EQ(rows[7], "Hit any key to return to system");
    EXPECT_EQ(host.keyWaits, 1);
    EXPECT_GT(host.sleptMs, 0);
    // The end returns the display to a cleared text mode.
    EXPECT_EQ(host.Screen().mode, machine::DisplayMode::Text);
    for (const auto& row : host.TextModeRows())
        EXPECT_EQ(row, "");
}

TEST(ErrorReport, RaisedByTheServices) {
    // The cursor cases lie one step outside rows 1 to 30 and columns 1 to 80. Both arithmetic
    // cases give 32768, one more than a signed 16-bit value can hold. ReadDataItem fails on its
    // first call because this run is given no data lines.
    const struct {
        const char* message;
        std::function<void()> body;
    } cases[] = {
        {"Illegal function call", [] { SetTextCursor(0, 1); }},
        {"Illegal function call", [] { SetTextCursor(31, 1); }},
        {"Illegal function call", [] { SetTextCursor(1, 0); }},
        {"Illegal function call", [] { SetTextCursor(1, 81); }},
        {"Illegal function call", [] { SetScreenMode(1); }},
        {"Overflow", [] { Add16(32767, 1); }},
        {"Overflow", [] { Mul16(-32768, -1); }},
        {"Out of DATA", [] { ReadDataItem(); }},
        // Memory a call could not get: the report, never an abort.
        {"Out of memory", [] { throw std::bad_alloc(); }},
    };
    for (const auto& c : cases) {
        TestHost host;
        EXPECT_TRUE(ShowsError(ReportOf(host, c.body), c.message)) << c.message;
    }
}

TEST(ErrorReport, MissingGraphicsModeIsReportedOnTheTextScreen) {
    TestHost host;
    host.graphics = false;
    int exitCode = -1;
    // The body is empty, so the error can only come from setting up the program's screen. The
    // report is then expected both on the text screen and in the host's text output.
    const auto rows = ReportOf(
        host, [] {}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(ShowsError(rows, "Illegal function call"));
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Hit any key to return to system"), rows.end());
    EXPECT_NE(host.textOutput.find("Illegal function call in module BRENIX"), std::string::npos);
}

TEST(DosVersion, OldVersionsStopBeforeTheProgram) {
    const struct {
        machine::DosVersion version;
        bool runs;
        const char* shown;
    } cases[] = {
        {{1, 0}, false, ""},
        {{1, 99}, false, ""},
        {{2, 0}, false, "Requires DOS 2.10 or later"},
        {{2, 9}, false, "Requires DOS 2.10 or later"},
        {{2, 10}, true, ""},
        {{6, 22}, true, ""},
    };
    for (const auto& c : cases) {
        TestHost host;
        host.version = c.version;
        bool ran = false;
        // The exit code is 0 whether or not the body runs, so only the flag set in the body tells
        // the two outcomes apart.
        EXPECT_EQ(RunInProgram(
                      host, [&] { ran = true; }, false),
                  0);
        EXPECT_EQ(ran, c.runs);
        EXPECT_EQ(host.TextModeRows()[0], c.shown);
    }
}

struct TimeCase {
    ClockTime clock;
    const char* text;
};

TEST(TimeOfDay, RoundsHalfSecondsUpWithCarry) {
    // From 50 hundredths on, a second is added and carried: 12:34:59.50 becomes 12:35:00. The
    // carry stops at the hour, so 23:59:59.50 reads 24:00:00 and does not wrap to 00:00:00.
    const TimeCase cases[] = {
        {{0, 0, 0, 0}, "00:00:00"},     {{9, 5, 3, 0}, "09:05:03"},     {{12, 34, 56, 49}, "12:34:56"},
        {{12, 34, 56, 50}, "12:34:57"}, {{12, 34, 59, 50}, "12:35:00"}, {{12, 59, 59, 99}, "13:00:00"},
        {{23, 59, 59, 49}, "23:59:59"}, {{23, 59, 59, 50}, "24:00:00"},
    };
    for (const auto& c : cases) {
        TestHost host;
        host.clock = c.clock;
        std::string text;
        RunInProgram(host, [&] { text = TimeOfDay(); });
        EXPECT_EQ(text, c.text);
    }
}

TEST(DataItems, ReadInOrderAcrossLinesAndRestore) {
    // Commas and line ends separate items, and blanks around an item are dropped. The lines give
    // 3, 1 and 3 items, since "a,," holds two empty ones after the a. The seven reads use them all
    // up, and the eighth, after RestoreData, returns 55 again.
    static constexpr std::string_view kLines[] = {" 55,89 , E5", " 5E", "a,,"};
    std::vector<std::string> items;
    TestHost host;
    testing::RunInProgram(
        host,
        [&] {
            for (int i = 0; i < 7; ++i)
                items.push_back(ReadDataItem());
            RestoreData();
            items.push_back(ReadDataItem());
        },
        true, kLines);
    EXPECT_EQ(items, (std::vector<std::string>{"55", "89", "E5", "5E", "a", "", "", "55"}));
}

// Gives each test a temporary folder and enters it before the body runs, so the relative names
// used in the tests refer to files there.
class RecordFiles : public ::testing::Test {
protected:
    void SetUp() override { folder_.Enter(); }
    static void Write(const std::string& name, const std::string& bytes) {
        // Opening the stream replaces any earlier contents. The stream is a temporary that closes
        // at the end of the statement, so the bytes are written out before a following read looks
        // for them.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    testing::TempFolder folder_{"brenix-records"};
};

TEST_F(RecordFiles, ReadsRecordsAtTheirEdges) {
    // The length is passed because the bytes include a zero, at which a plain C string would end.
    // Records are two bytes, low byte first: 34 12 gives 0x1234 and FF FF gives -1. Record 4 has
    // only 7F before the end, so its missing high byte counts as zero, and records past the end
    // read as 0. Once an eighth byte 01 is added, record 4 becomes 0x017F.
    Write("f.dat", std::string("\x01\x00\xFF\xFF\x34\x12\x7F", 7));
    std::vector<int> values;
    TestHost host;
    RunInProgram(host, [&] {
        OpenRecordFile("f.dat", 1, 2);
        for (const int n : {1, 2, 3, 4, 5, 100000})
            values.push_back(ReadRecord(1, n));
        // The file changes while the program waits: the next read follows it.
        Write("f.dat", std::string("\x01\x00\xFF\xFF\x34\x12\x7F\x01", 8));
        Pause(0);
        values.push_back(ReadRecord(1, 4));
    });
    EXPECT_EQ(values, (std::vector<int>{1, -1, 0x1234, 0x7F, 0, 0, 0x17F}));
    EXPECT_EQ(std::filesystem::file_size("f.dat"), 8u); // never extended
}

TEST_F(RecordFiles, ReadsRecordsFarIntoALargeFile) {
    // Record n starts at byte 2 * (n - 1): 32768 at 65534, 32769 at 65536 and 100001 at 200000.
    // The odd size leaves that last record a single byte, and record 100002 lies wholly past the
    // end and reads as 0.
    std::string bytes(200001, '\0');
    bytes[65534] = 0x21;  // record 32768, the last one kept in memory
    bytes[65536] = 0x22;  // record 32769, past it
    bytes[200000] = 0x23; // record 100001, cut by the end
    Write("big.dat", bytes);
    std::vector<int> values;
    TestHost host;
    RunInProgram(host, [&] {
        OpenRecordFile("big.dat", 1, 2);
        for (const int n : {32768, 32769, 100001, 100002})
            values.push_back(ReadRecord(1, n));
    });
    EXPECT_EQ(values, (std::vector<int>{0x21, 0x22, 0x23, 0}));
}

TEST_F(RecordFiles, MissingFileIsCreatedEmpty) {
    // Starts at -1 so that the 0 expected below must come from the read and not from the initial
    // value.
    int value = -1;
    TestHost host;
    RunInProgram(host, [&] {
        OpenRecordFile("new.qbf", 1, 2);
        value = ReadRecord(1, 1);
    });
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(std::filesystem::exists("new.qbf"));
    EXPECT_EQ(std::filesystem::file_size("new.qbf"), 0u);
    // The host hears of the new file (the web page stores it); opening it again changes nothing.
    EXPECT_EQ(host.filesChanged, 1);
    TestHost again;
    RunInProgram(again, [] { OpenRecordFile("new.qbf", 1, 2); });
    EXPECT_EQ(again.filesChanged, 0);
}

TEST_F(RecordFiles, ErrorsOfOpenAndRead) {
    // Sets up one obstacle of each kind: a directory, an ordinary file that also serves as a false
    // parent in "taken.dat/x", a pipe, and a link whose target does not exist.
    std::filesystem::create_directory("adir");
    Write("taken.dat", "");
    ASSERT_EQ(::mkfifo("apipe", 0444), 0);
    std::filesystem::create_symlink("made-through-alink", "alink");
    const struct {
        const char* message;
        std::function<void()> body;
    } cases[] = {
        {"Bad file name or number", [] { OpenRecordFile("", 1, 2); }},
        {"Bad file name or number", [] { OpenRecordFile("x", 0, 2); }},
        {"Bad file name or number", [] { OpenRecordFile("x", 256, 2); }},
        {"Bad file name or number", [] { ReadRecord(2, 1); }},
        {"Bad file name", [] { OpenRecordFile("a*b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a?b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a\"b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a|b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a+b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a,b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("ab:c", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a;b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a<b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a=b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a[b", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile("a\x01", 1, 2); }},
        {"Bad file name", [] { OpenRecordFile(std::string(130, 'a'), 1, 2); }},
        {"Device unavailable", [] { OpenRecordFile("D:FONT.QBF", 1, 2); }},
        {"Device unavailable", [] { OpenRecordFile("NUL", 1, 2); }},
        {"Device unavailable", [] { OpenRecordFile("con.txt", 1, 2); }},
        {"Path not found", [] { OpenRecordFile("missing\\font.qbf", 1, 2); }},
        {"Path not found", [] { OpenRecordFile("taken.dat/x", 1, 2); }},
        {"Path/File access error", [] { OpenRecordFile("adir", 1, 2); }},
        // A pipe is refused at once, not waited on; a link to nothing makes no file where it points.
        {"Path/File access error", [] { OpenRecordFile("apipe", 1, 2); }},
        {"Path/File access error", [] { OpenRecordFile("alink", 1, 2); }},
        {"File already open",
         [] {
             // The second open reuses number 1 while it is still taken. It has to fail before
             // touching the disk, which the check after the loop confirms by looking for
             // other.dat.
             OpenRecordFile("taken.dat", 1, 2);
             OpenRecordFile("other.dat", 1, 2);
         }},
        {"Bad record number",
         [] {
             OpenRecordFile("taken.dat", 1, 2);
             ReadRecord(1, 0);
         }},
    };
    // The cases share one folder, so a file made by one would still be there for the next; the
    // hosts and their open files are separate.
    for (const auto& c : cases) {
        TestHost host;
        EXPECT_TRUE(ShowsError(ReportOf(host, c.body), c.message)) << c.message;
    }
    EXPECT_FALSE(std::filesystem::exists("other.dat"));
    EXPECT_FALSE(std::filesystem::exists("made-through-alink"));
}

TEST_F(RecordFiles, DriveCAndBackslashesAreTheCurrentDirectory) {
    std::filesystem::create_directory("sub");
    Write("sub/f.dat", std::string("\x05\x00", 2));
    int value = 0;
    TestHost host;
    RunInProgram(host, [&] {
        // The drive prefix is dropped and the backslash separates folders, so this opens
        // sub/f.dat. The bytes 05 00 give the 5 expected below.
        OpenRecordFile("c:sub\\f.dat", 3, 2);
        value = ReadRecord(3, 1);
    });
    EXPECT_EQ(value, 5);
}

// Counts the entries Linux lists for this process. The descriptor used to read the listing is
// counted too, but equally in each call, so two results can be compared.
int OpenDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST_F(RecordFiles, TheEndClosesEveryFile) {
    const int before = OpenDescriptors();
    // Runs once to a normal end and once into an error, where record number -1 is refused and the
    // key queued above lets the report finish.
    for (const bool fail : {false, true}) {
        TestHost host;
        host.keys = {'k'};
        RunInProgram(host, [&] {
            OpenRecordFile("a.dat", 1, 2);
            OpenRecordFile("b.dat", 2, 2);
            if (fail) ReadRecord(1, -1);
        });
        // The host is still alive at this point, so the descriptors have to be closed by the end
        // of the program and not by the host's destructor.
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

} // namespace
} // namespace brenix
