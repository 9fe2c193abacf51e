// The replay host and the program brenix-replay: the script parser and runner in-process, and the
// built program run as a process in a fresh folder each time.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run/replay_run.h"
#include "hosts/common/pointer_arrow.h"
#include "hosts/replay/movie_gif.h"
#include "hosts/replay/replay_host.h"
#include "script/recording_heading.h"
#include "script/replay_script.h"
#include "services/console_internal.h"
#include "services/run_time.h"
#include "services/services.h"
#include "support/files.h"
#include "support/png_file.h"
#include "support/run_program.h"

namespace brenix::replay {
namespace {

namespace fs = std::filesystem;
using machine::KeyCode;
using testing::FilesIn;
using testing::Lines;
using testing::ReadFile;
using testing::ReadPng;
using testing::WriteFile;

// ---- helpers -------------------------------------------------------------------------------------

bool Same(machine::Rgb a, machine::Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A fresh folder for one test.
class Folder : public testing::TempFolder {
public:
    Folder() : TempFolder("brenix-replay") {}
};

// brenix-replay in `folder`'s work directory, with standard input from `stdinText`.
testing::RunResult Replay(const Folder& folder, const std::vector<std::string>& args,
                          const std::string& stdinText = "") {
    // The program's own path is the first element, and the test's options follow it in order.
    std::vector<std::string> arguments{BRENIX_REPLAY_PROGRAM};
    arguments.insert(arguments.end(), args.begin(), args.end());
    // The process works in Work(), so relative names in options and scripts land there. Tests put
    // their own scripts in Io(), which leaves FilesIn(Work()) to show what the run itself made.
    return testing::RunProgram(arguments, {.folder = folder.Work(), .input = stdinText});
}

// The program runs in a folder of its own, so a bare script name would not be found from there.
// The folder of scripts comes from the build through BRENIX_REPLAY_SCRIPTS.
std::string ScriptFile(const char* name) {
    return (fs::path(BRENIX_REPLAY_SCRIPTS) / name).string();
}

// ---- the script parser ---------------------------------------------------------------------------

TEST(ReplayScript, ParsesEachCommand) {
    const Result<script::Script> parsed =
        script::ParseScript("# a comment\n"
                            "\n"
                            "type  a\n"                   // the blank after the first is typed
                            "type \xC3\xA9\xE2\x96\x88\n" // é and the full block
                            "key Ctrl+Break\r\n"          // a CR LF line end
                            "   key F12\n"
                            "   # an indented comment\n"
                            "mouse -5 700 right left\n"
                            "mouse 10 20\n"
                            "polls 3\n"
                            "clock 23:59:59.50\n"
                            "clock 09:30:00\n"
                            "snap my frame.png  \n"
                            "text out.txt"); // no line end at the end
    ASSERT_TRUE(parsed) << parsed.error().message;
    const auto& lines = parsed->lines;
    ASSERT_EQ(lines.size(), 11u);

    EXPECT_EQ(lines[0].number, 3);
    EXPECT_EQ(lines[0].keys, (std::vector<KeyCode>{' ', 'a'}));
    EXPECT_EQ(lines[1].keys, (std::vector<KeyCode>{130, 219}));
    EXPECT_EQ(lines[2].keys, (std::vector<KeyCode>{machine::keys::kCtrlBreak}));
    EXPECT_EQ(lines[3].keys, (std::vector<KeyCode>{machine::keys::kF12}));
    EXPECT_EQ(lines[3].number, 6);
    EXPECT_EQ(lines[4].command, script::Command::Mouse);
    EXPECT_EQ(lines[4].pointer, (script::PointerState{-5, 700, true, true}));
    EXPECT_EQ(lines[5].pointer, (script::PointerState{10, 20, false, false}));
    EXPECT_EQ(lines[6].polls, 3);
    EXPECT_EQ(lines[7].clock.hours, 23);
    EXPECT_EQ(lines[7].clock.hundredths, 50);
    EXPECT_EQ(lines[8].clock.hours, 9);
    EXPECT_EQ(lines[8].clock.minutes, 30);
    EXPECT_EQ(lines[8].clock.hundredths, 0);
    EXPECT_EQ(lines[9].command, script::Command::Snap);
    EXPECT_EQ(lines[9].file, "my frame.png");
    EXPECT_EQ(lines[10].command, script::Command::Text);
    EXPECT_EQ(lines[10].file, "out.txt");
    EXPECT_EQ(lines[10].number, 14);
}

TEST(ReplayScript, EmptyAndCommentOnlyScriptsHaveNoLines) {
    for (const char* text : {"", "\n\n", "# only\n  \t\n#\n"}) {
        const Result<script::Script> parsed = script::ParseScript(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_TRUE(parsed->lines.empty()) << text;
    }
}

TEST(ReplayScript, ErrorNamesTheLineAndShowsControlCharactersSafely) {
    const Result<script::Script> parsed = script::ParseScript("key Enter\n\njump\x1B[2J\xC2\x9B"
                                                              "1m\n",
                                                              "demo.txt");
    ASSERT_FALSE(parsed);
    const std::string& message = parsed.error().message;
    EXPECT_TRUE(message.starts_with("demo.txt:3: ")) << message;
    EXPECT_NE(message.find("jump\\x1B[2J\\xC2\\x9B1m"), std::string::npos) << message;
    EXPECT_EQ(message.find('\x1B'), std::string::npos) << message;
    EXPECT_EQ(message.find("\xC2\x9B"), std::string::npos) << message;
}

// ---- the host's timing, in-process ---------------------------------------------------------------

// Runs `entry` as the program on a replay host. Returns the exit code, or -1 when the
// script ran out.
int RunOnReplay(ReplayHost& host, const std::function<void()>& entry) {
    // HostStop unwinds out of `entry` from whichever read found the script at its end. Whatever
    // `entry` stored through its captures before that stays, so tests can still check it after a
    // -1.
    try {
        return RunWith(host, Program{entry, {}});
    } catch (const machine::HostStop&) {
        return -1;
    }
}

script::Script MustParse(const std::string& text) {
    Result<script::Script> parsed = script::ParseScript(text);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
    return parsed ? std::move(parsed).value() : script::Script{};
}

TEST(ReplayHost, OutputLinesRunAtTheKeyReadThatFindsTheBufferEmpty) {
    Folder folder;
    const std::string early = (folder.Io() / "early.txt").string();
    const std::string typed = (folder.Io() / "typed.txt").string();
    // The order of the four lines is the point: one output line before the keys, one between the
    // typed text and the Enter that ends the input.
    ReplayHost host(MustParse("text " + early + "\ntype ab\ntext " + typed + "\nkey Enter\n"), {});
    std::string line;
    const int status = RunOnReplay(host, [&] {
        SetScreenMode(kScreenMode640x480);
        line = ReadLine("Name", false);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line, "ab");
    // The first key read carries out the first text line and then types; the keys typed are taken from
    // the buffer before the script goes on, so the second text line sees them on the screen.
    EXPECT_EQ(Lines(ReadFile(early)).at(0), "Name?");
    EXPECT_EQ(Lines(ReadFile(typed)).at(0), "Name? ab");
    // The file has a line for each text row of the screen, blank ones included: 30 in this
    // graphics mode, against 25 on the text screen.
    EXPECT_EQ(Lines(ReadFile(typed)).size(), 30u);
    // The script is used up to its last line, but that alone isn't running out: the program has to
    // ask for more input after it.
    EXPECT_FALSE(host.ScriptRanOut());
}

TEST(ReplayHost, PollsLetMouseReadsSeeTheStateBeforeTheNextLine) {
    ReplayHost host(MustParse("mouse 1 2 left\npolls 3\nmouse 700 -4 right\n"), {});
    std::vector<script::PointerState> seen;
    const int status = RunOnReplay(host, [&] {
        for (;;) {
            host.BeforeMouseRead();
            seen.push_back(host.Pointer().value());
        }
    });
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(host.ScriptRanOut());
    const script::PointerState first{1, 2, true, false};
    const script::PointerState last{700, -4, false, true};
    // One read for the mouse line, three for the polls line, one for the last mouse line; the next read
    // finds the script at its end.
    EXPECT_EQ(seen, (std::vector<script::PointerState>{first, first, first, first, last}));
    EXPECT_EQ(host.MouseReads(), 6);
}

TEST(ReplayHost, KeysTypedAtAMouseReadWaitInTheBufferAndAKeyReadEndsPolls) {
    ReplayHost host(MustParse("mouse 5 5\ntype x\npolls 10\nkey Enter\nmouse 9 9\n"), {});
    std::vector<int> xs;
    KeyCode first = 0;
    KeyCode second = 0;
    const int status = RunOnReplay(host, [&] {
        host.BeforeMouseRead(); // mouse 5 5
        host.BeforeMouseRead(); // type x: the pointer stays
        xs.push_back(host.Pointer()->x);
        first = console::ReadKey();  // 'x' from the buffer: no script line
        host.BeforeMouseRead();      // polls 10: the first of ten
        second = console::ReadKey(); // the buffer is empty: the polls lapse, key Enter
        host.BeforeMouseRead();      // mouse 9 9 at once
        xs.push_back(host.Pointer()->x);
    });
    // The program returned by itself, so the five script lines were enough for its reads.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first, 'x');
    EXPECT_EQ(second, machine::keys::kEnter);
    // The 9 shows that the polls lapsed. Had they gone on, nine more mouse reads would have passed
    // before the pointer moved, and the second entry would still be 5.
    EXPECT_EQ(xs, (std::vector<int>{5, 9}));
}

TEST(ReplayHost, ATypeLineLongerThanTheKeyboardHoldsReachesTheProgramWhole) {
    std::string longText;
    for (size_t i = 0; i < 2 * machine::Keyboard::kCapacity + 100; ++i)
        longText += static_cast<char>('a' + i % 26);
    struct Case {
        const char* name;
        std::string script;
        int mouseReads; // after the first key
        std::string typed;
        std::optional<script::PointerState> pointer;
    };
    const Case cases[] = {
        {"one line", "type " + longText + "\nkey Enter\n", 0, longText, std::nullopt},
        // The mouse reads carry out the next lines; the keys of the second type line wait behind the
        // first's.
        {"mouse reads between its keys", "type " + longText + "\nmouse 7 8\ntype yz\nkey Enter\n", 2,
         longText + "yz", script::PointerState{7, 8}},
    };
    for (const Case& c : cases) {
        ReplayHost host(MustParse(c.script), {});
        std::string typed;
        const int status = RunOnReplay(host, [&] {
            typed += static_cast<char>(console::ReadKey());
            for (int i = 0; i < c.mouseReads; ++i)
                host.BeforeMouseRead();
            for (KeyCode key = console::ReadKey(); key != machine::keys::kEnter; key = console::ReadKey())
                typed += static_cast<char>(key);
        });
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(typed.size(), c.typed.size()) << c.name;
        EXPECT_TRUE(typed == c.typed) << c.name;
        EXPECT_EQ(host.Pointer(), c.pointer) << c.name;
    }
}

TEST(ReplayHost, ClockRunsOnOnlyWithThePausesOfTheProgram) {
    ReplayOptions options;
    options.startTime = ClockTime{8, 0, 0, 0};
    ReplayHost host(MustParse("key Esc\nclock 23:59:59.50\nkey Enter\n"), options);
    std::vector<std::string> times;
    RunOnReplay(host, [&] {
        times.push_back(TimeOfDay());
        // The clock goes from 08:00:00.00 to 08:00:01.50. Sleep is what moves it: the script has
        // no say until the first key read.
        host.Sleep(1500);
        times.push_back(TimeOfDay());
        console::ReadKey(); // key Esc
        // A clock line yields no key, so the same read goes straight on to the Enter line behind
        // it.
        console::ReadKey(); // clock, then key Enter
        times.push_back(TimeOfDay());
        host.Sleep(600); // past midnight
        times.push_back(TimeOfDay());
    });
    // The time is shown to the nearest second: 08:00:01.50 gives "08:00:02", and 23:59:59.50 gives
    // "24:00:00" and not "00:00:00". The sleep of 600 ms then leads to 00:00:00.10, shown as
    // "00:00:00", with the 10 hundredths checked below.
    EXPECT_EQ(times, (std::vector<std::string>{"08:00:00", "08:00:02", "24:00:00", "00:00:00"}));
    EXPECT_EQ(host.ReadClock().hundredths, 10);
}

TEST(ReplayHost, SnapWritesThePaletteFrameAndTheLastFrameIsKeptWhenTheScriptRunsOut) {
    Folder folder;
    const fs::path snap = folder.Io() / "snap.png";
    ReplayHost host(MustParse("snap " + snap.string() + "\n"), {});
    const int status = RunOnReplay(host, [&] {
        SetScreenMode(kScreenMode640x480);
        // The far corner lies one pixel outside the screen, whose last pixel is (639, 479). The
        // box is cut off there and fills the whole screen with colour 8, dark grey.
        DrawLine(0, 0, 640, 480, 8, kSolid, DrawMode::FilledBox);
        DrawLine(10, 20, 30, 40, 1, kSolid, DrawMode::FilledBox);
        // One read does both jobs: it carries out the snap line, then finds no key and no further
        // line, which stops the program with -1.
        console::ReadKey();
    });
    EXPECT_EQ(status, -1);

    const auto picture = ReadPng(snap);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 480);
    EXPECT_EQ(picture->colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(Same(picture->At(10, 20), {0, 0, 170}));
    // The corners of a box belong to it: (30, 40) is still blue and (31, 40) is background.
    EXPECT_TRUE(Same(picture->At(30, 40), {0, 0, 170}));
    EXPECT_TRUE(Same(picture->At(31, 40), {85, 85, 85}));
    EXPECT_TRUE(Same(picture->At(639, 479), {85, 85, 85}));

    // The script ran out while the program waited: the screen then is the last frame.
    ASSERT_TRUE(host.LastFrame());
    // The last frame holds colour numbers, one byte a pixel, row after row. Pixel (10, 20) is at
    // 20 * 640 + 10 = 12810, and (639, 479) at 307199, the last of 640 * 480.
    EXPECT_EQ(host.LastFrame()->at(20 * 640 + 10), 1);
    EXPECT_EQ(host.LastFrame()->at(479 * 640 + 639), 8);
}

TEST(ReplayHost, LastFrameIsTheScreenJustBeforeTextModeReturns) {
    // An empty script is enough here: the program never reads a key or the mouse, so the missing
    // lines are not noticed and the status is 0.
    ReplayHost host(MustParse(""), {});
    const int status = RunOnReplay(host, [&] {
        SetScreenMode(kScreenMode640x480);
        DrawLine(0, 0, 640, 480, 15, kSolid, DrawMode::FilledBox);
        // Ending the program brings back text mode, so the host has to take its copy of the
        // picture before the switch; afterwards there would be nothing to copy.
        EndProgram();
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(host.LastFrame());
    // The fatal form stops at the first wrong pixel; the other would report up to 307,200 of them.
    for (const uint8_t colour : *host.LastFrame())
        ASSERT_EQ(colour, 15);
    EXPECT_EQ(host.GetMachine().display.mode, machine::DisplayMode::Text);
}

TEST(ReplayRun, TheScriptIsMovedIntoTheHostNotCopied) {
    Folder folder;
    folder.Enter();
    run::ReplayRequest request;
    request.script = MustParse("type secret\n");
    request.options.graphics = false; // the error report's key wait takes the keys
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run::RunReplay(std::move(request), out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    // What it was moved from is left empty: the host held the only copy of the keys.
    EXPECT_TRUE(request.script.lines.empty()); // NOLINT(bugprone-use-after-move)
}

// ---- brenix-replay as a process ------------------------------------------------------------------

TEST(BrenixReplay, TheBootBackgroundIsDarkGreyAroundTheLoginWindow) {
    // The font is a product of the build. Without this check a missing one would show up as an
    // exception from copy_file, not as a message that names the cause.
    ASSERT_TRUE(fs::exists(BRENIX_SHIPPED_FONT)) << BRENIX_SHIPPED_FONT << " has not been built";
    Folder folder;
    // The program looks for its font under this name in its working folder, so the copy has to be
    // in place before it starts.
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    // With no input the program stops at the login window's first key read.
    const testing::RunResult outcome = Replay(folder, {"--last-frame", "boot.png", ScriptFile("boot.txt")});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // The whole set is compared, so a stray file left by the run fails the test too.
    EXPECT_EQ(FilesIn(folder.Work()), (std::set<std::string>{"boot.png", "system2.qbf"}));
    EXPECT_EQ(ReadFile(folder.Work() / "system2.qbf"), ReadFile(BRENIX_SHIPPED_FONT));

    const auto picture = ReadPng(folder.Work() / "boot.png");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, 480);
    EXPECT_EQ(picture->colourType, PNG_COLOR_TYPE_PALETTE);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The window's edges count as window: x from 100 to 538 and y from 100 to 378, or 439
            // by 279 pixels. What lies inside is not looked at.
            const bool window = x >= 100 && x <= 538 && y >= 100 && y <= 378;
            if (!window) {
                ASSERT_TRUE(Same(picture->At(x, y), {85, 85, 85})) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(BrenixReplay, InAnEmptyFolderAnEmptyFontFileIsLeftBehindAndLabelsAreBlank) {
    Folder folder;
    const testing::RunResult outcome = Replay(folder, {"--last-frame", "boot.png", ScriptFile("boot.txt")});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(FilesIn(folder.Work()), (std::set<std::string>{"boot.png", "system2.qbf"}));
    EXPECT_EQ(fs::file_size(folder.Work() / "system2.qbf"), 0u);
    // Standard error says so, once: the script's end is the only other thing it says.
    EXPECT_EQ(outcome.err, "brenix-replay: no system2.qbf here: the labels are blank\n"
                           "brenix-replay: the script ran out while the program waited for a key\n");
    // The window is drawn, its title and button labels are not.
    const auto picture = ReadPng(folder.Work() / "boot.png");
    ASSERT_TRUE(picture);
    for (int y = 105; y <= 120; ++y) {
        for (int x = 105; x <= 533; ++x) {
            ASSERT_TRUE(Same(picture->At(x, y), {0, 0, 170})) << "title bar pixel (" << x << ", " << y << ")";
        }
    }
    for (int y = 351; y <= 369; ++y) {
        for (int x = 151; x <= 299; ++x) {
            ASSERT_TRUE(Same(picture->At(x, y), {170, 170, 170}))
                << "Ok button pixel (" << x << ", " << y << ")";
        }
    }
}

// A font that is there but cannot be read as a label font is named at the start, with the first fault
// mkqbf --dump finds in it; it is drawn from as it is (what that draws is the fault tests' business).
TEST(BrenixReplay, AFontThatCannotBeReadAsALabelFontIsNamedOnStandardError) {
    const std::string shipped = ReadFile(BRENIX_SHIPPED_FONT);
    std::mt19937 random(24); // the same bytes at every run
    std::string noise(3000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random() & 0xFF);
    const struct {
        const char* what;
        std::string font;
    } cases[] = {
        {"cut to 1,000 bytes", shipped.substr(0, 1000)},
        {"random bytes", noise},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        WriteFile(folder.Work() / "system2.qbf", c.font);
        const testing::RunResult dump =
            testing::RunProgram({MKQBF_PROGRAM, "--dump", "system2.qbf"}, {.folder = folder.Work()});
        ASSERT_EQ(dump.status, 1) << dump;
        const std::string said = "mkqbf: system2.qbf is no sound font: ";
        ASSERT_TRUE(dump.err.starts_with(said)) << dump.err;
        const std::string fault = dump.err.substr(said.size(), dump.err.size() - said.size() - 1);

        const testing::RunResult outcome = Replay(folder, {"-"}, "");
        const std::vector<std::string> err = Lines(outcome.err);
        ASSERT_FALSE(err.empty()) << outcome;
        EXPECT_EQ(err[0], "brenix-replay: system2.qbf cannot be read as a label font: " + fault +
                              "; the labels may be wrong (mkqbf --dump system2.qbf shows it)");
        EXPECT_EQ(std::count(err.begin(), err.end(), err[0]), 1);
        EXPECT_EQ(ReadFile(folder.Work() / "system2.qbf"), c.font);
    }
    // A sound font is not named.
    Folder folder;
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    const testing::RunResult sound = Replay(folder, {"-"}, "");
    EXPECT_EQ(sound.err, "brenix-replay: the script ran out while the program waited for a key\n");
}

TEST(BrenixReplay, WithoutTheGraphicsModeTheErrorReportWaitsForAKey) {
    Folder folder;
    const testing::RunResult outcome =
        Replay(folder, {"--no-graphics", ScriptFile("no_graphics_report.txt")});
    // The run-time error shown in the report doesn't reach the exit status: once the key is
    // pressed, the program has ended normally as far as the host is concerned.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");

    // The text line ran at the report's key read.
    const std::vector<std::string> report = Lines(ReadFile(folder.Work() / "report.txt"));
    // A text file of the text screen has its 25 rows, also when nearly all are blank.
    ASSERT_EQ(report.size(), 25u);
    EXPECT_EQ(report[0], "");
    // The address that follows is left open, so the start of the line is all that is compared.
    EXPECT_TRUE(report[1].starts_with("Illegal function call in module BRENIX   at address ")) << report[1];
    EXPECT_EQ(report[3], "Hit any key to return to system");

    // The snap of the text screen: light grey characters on black in the 25 rows of 16 pixels.
    const auto picture = ReadPng(folder.Work() / "report.png");
    ASSERT_TRUE(picture);
    bool greyInReportRow = false;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const machine::Rgb c = picture->At(x, y);
            const bool grey = Same(c, {170, 170, 170});
            // The text screen may show these two colours and no third.
            ASSERT_TRUE(grey || Same(c, {0, 0, 0})) << "pixel (" << x << ", " << y << ")";
            if (grey) {
                // Pixel rows 16 to 63 are text rows 1 to 3 (16 / 16 = 1, 63 / 16 = 3), the same
                // rows that the text file above shows to be in use.
                ASSERT_TRUE(y >= 16 && y < 64) << "pixel (" << x << ", " << y << ")";
            }
            // Together with the check above this means y from 16 to 31, text row 1, where the
            // error message is. Without it an entirely black picture would pass.
            if (grey && y < 32) greyInReportRow = true;
        }
    }
    EXPECT_TRUE(greyInReportRow);
    // The program ended: the display is back in text mode, cleared, so nothing is left on the terminal.
    EXPECT_EQ(outcome.out, "");
}

TEST(BrenixReplay, AScriptThatRunsOutWhileTheProgramWaitsEndsWith3) {
    Folder folder;
    const testing::RunResult outcome =
        Replay(folder, {"--no-graphics", ScriptFile("no_graphics_no_key.txt")});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    // The report stays on the screen the user is left with.
    const std::vector<std::string> out = Lines(outcome.out);
    // On the terminal the screen ends with its last row in use: a blank row, the message, a blank
    // row and the prompt. The text file of the same screen has 25 rows.
    ASSERT_EQ(out.size(), 4u) << outcome.out;
    EXPECT_TRUE(out[1].starts_with("Illegal function call in module BRENIX")) << out[1];
    EXPECT_EQ(out[3], "Hit any key to return to system");
    EXPECT_TRUE(fs::exists(folder.Work() / "report.txt"));
}

TEST(BrenixReplay, SaysWhatTheProgramWaitedForWhenTheScriptRanOut) {
    struct Case {
        const char* script;
        const char* waitedFor;
    };
    // Each script brings the login one step further than the one before it, and the message has to
    // name the kind of read that found the end. In the last case the five polls are used up by
    // mouse reads, and the wait for the mouse then ends the same way.
    const Case cases[] = {
        {"", "waited for a key"},                                            // the login name
        {"type owner\nkey Enter\n", "waited for a key"},                     // the password
        {"type owner\nkey Enter\ntype pw\nkey Enter\n", "waited for a key"}, // the password again
        {"type owner\nkey Enter\ntype pw\nkey Enter\ntype pw\nkey Enter\n", "read the mouse"}, // Ok or Cancel
        {"type owner\nkey Enter\ntype pw\nkey Enter\ntype pw\nkey Enter\npolls 5\n", "read the mouse"},
    };
    for (const Case& c : cases) {
        Folder folder;
        fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
        const testing::RunResult outcome = Replay(folder, {"-"}, c.script);
        EXPECT_EQ(outcome.status, 3) << c.script << outcome.err;
        // The whole error output is compared, so no second message may come with it.
        EXPECT_EQ(outcome.err,
                  std::string("brenix-replay: the script ran out while the program ") + c.waitedFor + "\n")
            << c.script;
    }
}

TEST(BrenixReplay, ARecordingWithMaskedPasswordsRefusedAtTheLoginSaysSoAndHowToReplayIt) {
    const std::string masked = script::RecordingHeading("brenix-record", false, false);
    const std::string clear = script::RecordingHeading("brenix-record", true, false);
    const std::string login = "type owner\nkey Enter\ntype *****\nkey Enter\n";
    const std::string ranOut = "brenix-replay: the script ran out while the program waited for a key\n";
    const std::string why =
        "brenix-replay: the login was refused, and this recording has its passwords masked: each is a "
        "line of * in the script. To replay it, give the account those * as its password first "
        "(brenix-passwd NAME, typing as many * as the password has characters), or record it again "
        "with brenix-record --with-secrets\n";
    struct Case {
        const char* what;
        std::string password; // the account's
        std::string script;
        std::string err;
    };
    const Case cases[] = {
        {"masked, the account's own password", "right", masked + login, ranOut + why},
        {"masked, with CR LF line ends", "right",
         "# Recorded by brenix-record, from a folder.\r\n"
         "# Passwords are not recorded: each hidden line\r\n" +
             login,
         ranOut + why},
        {"recorded with the secrets", "right", clear + login, ranOut},
        {"no heading", "right", login, ranOut},
        {"the heading not at the top", "right", "# a note\n" + masked + login, ranOut},
        // Given the stand-ins as its password, the account logs in: the program waits at Ok or Cancel.
        {"masked, the stand-ins as the password", "*****", masked + login,
         "brenix-replay: the script ran out while the program read the mouse\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
        const std::string enrol =
            "type owner\nkey Enter\ntype " + c.password + "\nkey Enter\ntype " + c.password + "\nkey Enter\n";
        const testing::RunResult enrolled = Replay(folder, {"-"}, enrol);
        ASSERT_EQ(enrolled.status, 3) << enrolled.err;
        ASSERT_TRUE(fs::exists(folder.Work() / "accounts.dat"));
        WriteFile(folder.Work() / "login.txt", c.script);
        const testing::RunResult outcome = Replay(folder, {"login.txt"});
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST(BrenixReplay, ReadsTheScriptFromStandardInput) {
    // No script name and "-" must mean the same. The number of arguments, 1 or 2, tells the two
    // apart in a failure.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--no-graphics"}, std::vector<std::string>{"--no-graphics", "-"}}) {
        Folder folder;
        EXPECT_EQ(Replay(folder, args, "key Enter\n").status, 0) << args.size();
        // Empty input is a valid script with no lines, not an error of status 2. The program
        // starts, and its error report then waits for a key that never comes, hence 3.
        EXPECT_EQ(Replay(folder, args, "").status, 3) << args.size();
    }
}

TEST(BrenixReplay, DosVersionIsCheckedBeforeTheProgramStarts) {
    struct Case {
        const char* version;
        const char* out;
        bool programRan;
    };
    // Three outcomes: 1.x ends without a word, 2.00 to 2.09 ends with a message, and from 2.10 the
    // program runs. All the refusals still have status 0. "10.00" makes sure that numbers are
    // compared: as text it would come before "2.10".
    const Case cases[] = {
        {"1.00", "", false},
        {"1.99", "", false},
        {"2.00", "Requires DOS 2.10 or later\n", false},
        {"2.09", "Requires DOS 2.10 or later\n", false},
        {"2.10", "", true},
        {"10.00", "", true},
    };
    for (const Case& c : cases) {
        Folder folder;
        const testing::RunResult outcome =
            Replay(folder, {"--dos-version", c.version, ScriptFile("boot.txt")});
        // A program that ran stops at the login window's key read, as the script gives no keys.
        EXPECT_EQ(outcome.status, c.programRan ? 3 : 0) << c.version << ": " << outcome.err;
        EXPECT_EQ(outcome.out, c.out) << c.version;
        // The font file is the trace of a program that really started: with none in the folder, a
        // run leaves an empty one behind.
        EXPECT_EQ(fs::exists(folder.Work() / "system2.qbf"), c.programRan) << c.version;
    }
}

TEST(BrenixReplay, BadOptionsEndWith2AndRunNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* named; // what the message names
    };
    // An option may lack its value, have an empty one, or have one it doesn't take. The minor DOS
    // version needs exactly two digits, so "2.1" and "2.100" both fail. A step has to be a whole
    // number within its range, and "-100" after --movie-step is read as its value, not as another
    // option. --movie-step on its own is well formed but means nothing without --movie.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--bogus=3"}, "unknown option '--bogus=3'"},
        {{"-x"}, "-x"},
        {{"--dos-version"}, "--dos-version"},
        {{"--dos-version", "2.1"}, "2.1"},
        {{"--dos-version=two"}, "two"},
        {{"--dos-version", "2.100"}, "2.100"},
        {{"--last-frame"}, "--last-frame"},
        {{"--last-frame="}, "--last-frame"},
        {{"--no-mouse=yes"}, "--no-mouse"},
        {{"--movie"}, "--movie"},
        {{"--movie="}, "--movie"},
        {{"--movie-step", "100"}, "--movie-step goes with --movie"},
        {{"--movie", "m.gif", "--movie-step", "9"}, "'9'"},
        {{"--movie", "m.gif", "--movie-step", "60001"}, "'60001'"},
        {{"--movie", "m.gif", "--movie-step=1.5"}, "'1.5'"},
        {{"--movie", "m.gif", "--movie-step", "-100"}, "'-100'"},
        {{"one.txt", "two.txt"}, "two.txt"},
    };
    for (const Case& c : cases) {
        Folder folder;
        const testing::RunResult outcome = Replay(folder, c.args);
        EXPECT_EQ(outcome.status, 2) << c.named;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        // A program that had started would have left a font file here, even with no input at all.
        EXPECT_TRUE(FilesIn(folder.Work()).empty()) << c.named;
    }
}

TEST(BrenixReplay, BadScriptLinesEndWith2NamingTheLineBeforeAnythingRuns) {
    // Several lines sit just past a limit: 32768 is one more than a signed 16-bit number holds,
    // 2147483648 one more than a signed 32-bit one, and 24:00 is one hour too late. Commands are
    // told apart by case, a tab doesn't stand in for the blank after the command, and a button may
    // be named once. "type " has nothing to type, and the blanks after "text" make no file name.
    const char* badLines[] = {
        "jump 3",
        "Key Enter",
        "type",
        "type ",
        "type\tabc",
        "type caf\xC3\xA9 \xE2\x82\xAC", // the euro sign is not in code page 437
        "type \xFF",                     // not UTF-8
        "key",
        "key Return",
        "key Enter Esc",
        "key F13",
        "mouse 10",
        "mouse 10 20 middle",
        "mouse 10 20 left left",
        "mouse 10 20 left right left",
        "mouse 32768 0",
        "mouse 1.5 0",
        "mouse +1 0",
        "polls",
        "polls 0",
        "polls -1",
        "polls 2147483648",
        "polls 3 4",
        "clock",
        "clock 24:00:00.00",
        "clock 12:60:00",
        "clock 1:00:00",
        "clock 12:00:00.5",
        "clock 12:00:00,00",
        "snap",
        "text   ",
    };
    for (const char* bad : badLines) {
        Folder folder;
        // The script is kept out of the work folder, so that folder must stay completely empty.
        const fs::path script = folder.Io() / "script.txt";
        // The snap on line 1 would run at once if anything ran before the whole script was read.
        WriteFile(script, std::string("snap early.png\n# comment\n") + bad + "\nkey Enter\n");
        const testing::RunResult outcome = Replay(folder, {"--no-graphics", script.string()});
        EXPECT_EQ(outcome.status, 2) << bad;
        // The bad line is always the third, after the snap and the comment, so the number shows
        // that comment lines are counted.
        EXPECT_NE(outcome.err.find(script.string() + ":3: "), std::string::npos)
            << bad << ": " << outcome.err;
        // The message takes a single line, whatever the bad line holds.
        EXPECT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
        EXPECT_TRUE(FilesIn(folder.Work()).empty()) << bad;
        EXPECT_EQ(outcome.out, "") << bad;
    }
}

TEST(BrenixReplay, AHugeBadLineIsQuotedOnceCutShortWithItsLength) {
    constexpr size_t kLong = 10'000'000;
    const std::string badLines[] = {
        std::string(kLong, 'j'),                             // an unknown command, the whole line one word
        "key " + std::string(kLong, 'K'),                    // an unknown key name
        "type " + std::string(kLong, 'a') + "\xE2\x82\xAC",  // a character not in code page 437 at the end
        "mouse 1 2 " + std::string(kLong, '\x1B') + " left", // controls, and no valid button
    };
    for (const std::string& bad : badLines) {
        // Failure messages quote the first 20 bytes, as the lines themselves are ten million bytes
        // long.
        const std::string start = bad.substr(0, 20);
        Folder folder;
        const fs::path script = folder.Io() / "script.txt";
        WriteFile(script, "key Esc\n# comment\n" + bad + "\nkey Enter\n");
        const testing::RunResult outcome = Replay(folder, {"--no-graphics", script.string()});
        EXPECT_EQ(outcome.status, 2) << start;
        // Control characters are shown as \xNN, four characters each.
        EXPECT_LT(outcome.err.size(), 1000u) << start << ": " << outcome.err.substr(0, 1000);
        EXPECT_TRUE(outcome.err.starts_with("brenix-replay: " + script.string() + ":3: ")) << outcome.err;
        // The length is that of the line as written, in bytes, without its line end and before
        // control characters are spelled out. The third line has 5 + 10,000,000 + 3 = 10,000,008.
        EXPECT_NE(outcome.err.find("the line is " + std::to_string(bad.size()) + " bytes long"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(Lines(outcome.err).size(), 1u) << start;
        EXPECT_TRUE(FilesIn(folder.Work()).empty()) << start;
    }
}

TEST(BrenixReplay, AMissingScriptIsABadArgument) {
    Folder folder;
    const testing::RunResult outcome = Replay(folder, {(folder.Io() / "missing.txt").string()});
    // A script that can't be opened counts as a bad argument, 2. Status 4 is for output that can't
    // be written.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("missing.txt"), std::string::npos) << outcome.err;
    EXPECT_TRUE(FilesIn(folder.Work()).empty());
}

TEST(BrenixReplay, OutputLinesAfterTheEndRecordTheScreenLeftBehind) {
    Folder folder;
    const testing::RunResult outcome =
        Replay(folder, {"--dos-version", "2.00"}, "text end.txt\nkey Enter\ntext late.txt\n");
    // The refused DOS version ends the program before it reads a key, so all three script lines
    // are still to come. That doesn't change the program's own status.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(Lines(ReadFile(folder.Work() / "end.txt")).at(0), "Requires DOS 2.10 or later");
    EXPECT_FALSE(fs::exists(folder.Work() / "late.txt"));
    // The input left unused is reported by the line where the script stopped.
    EXPECT_NE(outcome.err.find("line 2"), std::string::npos) << outcome.err;
}

TEST(BrenixReplay, AFileThatCannotBeWrittenEndsWith4) {
    Folder folder;
    const testing::RunResult outcome =
        Replay(folder, {"--no-graphics"}, "snap no/such/folder/x.png\nkey Enter\n");
    EXPECT_EQ(outcome.status, 4);
    // The message gives both the place in the script and the file, as one script may write many
    // files.
    EXPECT_NE(outcome.err.find("line 1"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("no/such/folder/x.png"), std::string::npos) << outcome.err;
}

TEST(BrenixReplay, LastFrameWithoutTheGraphicsModeIsReportedNotWritten) {
    Folder folder;
    const testing::RunResult outcome =
        Replay(folder, {"--no-graphics", "--last-frame", "frame.png"}, "key Enter\n");
    // A last frame that doesn't exist is no failure: the status stays the program's own, and a
    // message says that the file wasn't written.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(fs::exists(folder.Work() / "frame.png"));
    EXPECT_NE(outcome.err.find("frame.png"), std::string::npos) << outcome.err;
}

// ---- the movie -----------------------------------------------------------------------------------

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int delayCs = -1;
    int disposal = -1;
    int transparent = NO_TRANSPARENT_COLOR; // the colour number that leaves the pixel as it was
    std::vector<uint8_t> pixels;            // colour numbers, width x height
};

// A movie read into plain vectors, so that nothing in it depends on the library's file handle once
// ReadGif has closed it.
struct Gif {
    int width = 0, height = 0;
    std::vector<machine::Rgb> palette; // the global one
    bool loops = false;                // played over and over
    std::vector<GifFrame> frames;
};

std::optional<Gif> ReadGif(const fs::path& path) {
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    if (file == nullptr) return std::nullopt;
    if (DGifSlurp(file) != GIF_OK) {
        DGifCloseFile(file, &error);
        return std::nullopt;
    }
    Gif gif;
    gif.width = file->SWidth;
    gif.height = file->SHeight;
    if (file->SColorMap != nullptr) {
        const std::span<const GifColorType> colours(file->SColorMap->Colors,
                                                    static_cast<size_t>(file->SColorMap->ColorCount));
        for (const GifColorType& c : colours)
            gif.palette.push_back({c.Red, c.Green, c.Blue});
    }
    const std::span<const SavedImage> images(file->SavedImages, static_cast<size_t>(file->ImageCount));
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = images[static_cast<size_t>(i)];
        const std::span<const ExtensionBlock> blocks(image.ExtensionBlocks,
                                                     static_cast<size_t>(image.ExtensionBlockCount));
        for (const ExtensionBlock& block : blocks) {
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                gif.loops = true;
            }
        }
        GifFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
            frame.delayCs = control.DelayTime;
            frame.disposal = control.DisposalMode;
            frame.transparent = control.TransparentColor;
        }
        const std::span<const GifByteType> raster(image.RasterBits,
                                                  static_cast<size_t>(frame.width) * frame.height);
        frame.pixels.assign(raster.begin(), raster.end());
        gif.frames.push_back(std::move(frame));
    }
    DGifCloseFile(file, &error);
    return gif;
}

// Each image's LZW data of a GIF file, decoded strictly, as a check on what a lenient reader forgives:
// the codes must end with the end code in the last byte of the data, and each clear code is counted.
struct StrictImage {
    std::vector<uint8_t> pixels;
    int clears = 0; // clear codes after the first one
    std::string fault;
};

std::vector<StrictImage> DecodeStrictly(const std::string& file) {
    std::vector<StrictImage> images;
    size_t at = 13;
    const auto byte = [&](size_t i) { return i < file.size() ? static_cast<uint8_t>(file[i]) : uint8_t{0}; };
    if (byte(10) & 0x80) at += 3 * (size_t{2} << (byte(10) & 7));
    const auto subBlocks = [&] {
        std::vector<uint8_t> data;
        while (at < file.size() && byte(at) != 0) {
            const size_t length = byte(at);
            for (size_t i = 1; i <= length; ++i)
                data.push_back(byte(at + i));
            at += length + 1;
        }
        ++at;
        return data;
    };
    while (at < file.size() && byte(at) != 0x3B) {
        if (byte(at) == 0x21) {
            at += 2;
            subBlocks();
            continue;
        }
        StrictImage image;
        if (byte(at) != 0x2C) {
            image.fault = "no image or extension at byte " + std::to_string(at);
            images.push_back(image);
            break;
        }
        const size_t pixels =
            static_cast<size_t>(byte(at + 5) | byte(at + 6) << 8) * (byte(at + 7) | byte(at + 8) << 8);
        if (byte(at + 9) & 0x80) at += 3 * (size_t{2} << (byte(at + 9) & 7));
        at += 10;
        const int minimum = byte(at++);
        const std::vector<uint8_t> data = subBlocks();
        const int clear = 1 << minimum, end = clear + 1;
        std::vector<std::vector<uint8_t>> strings;
        int width = minimum + 1, previous = -1, seenClears = 0;
        size_t bit = 0;
        bool ended = false;
        while (!ended && image.fault.empty()) {
            if (bit + static_cast<size_t>(width) > data.size() * 8) {
                image.fault = "the codes stop before the end code";
                break;
            }
            int code = 0;
            for (int i = 0; i < width; ++i, ++bit)
                code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
            if (code == clear) {
                ++seenClears;
                strings.assign(static_cast<size_t>(end) + 1, {});
                for (int c = 0; c < clear; ++c)
                    strings[static_cast<size_t>(c)] = {static_cast<uint8_t>(c)};
                width = minimum + 1;
                previous = -1;
            } else if (code == end) {
                ended = true;
            } else if (previous < 0) {
                if (code >= clear || strings.empty()) {
                    image.fault = "a first code that names no colour";
                } else {
                    image.pixels.push_back(static_cast<uint8_t>(code));
                }
                previous = code;
            } else {
                std::vector<uint8_t> string;
                if (static_cast<size_t>(code) < strings.size()) {
                    string = strings[static_cast<size_t>(code)];
                } else if (static_cast<size_t>(code) == strings.size()) {
                    string = strings[static_cast<size_t>(previous)];
                    string.push_back(string.front());
                } else {
                    image.fault = "code " + std::to_string(code) + " before its string";
                    break;
                }
                if (strings.size() < 4096) {
                    std::vector<uint8_t> added = strings[static_cast<size_t>(previous)];
                    added.push_back(string.front());
                    strings.push_back(added);
                    if (strings.size() == (size_t{1} << width) && width < 12) ++width;
                }
                image.pixels.insert(image.pixels.end(), string.begin(), string.end());
                previous = code;
            }
        }
        if (image.fault.empty() && (bit + 7) / 8 != data.size()) image.fault = "data after the end code";
        if (image.fault.empty() && image.pixels.size() != pixels)
            image.fault = "not as many pixels as the image has";
        image.clears = seenClears - 1;
        images.push_back(image);
    }
    return images;
}

// Lays a frame over the picture of colour numbers before it, its transparent pixels left as they were.
void Lay(const Gif& gif, const GifFrame& frame, std::vector<uint8_t>& picture) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t colour = frame.pixels[static_cast<size_t>(y) * frame.width + x];
            if (colour == frame.transparent) continue;
            picture.at(static_cast<size_t>(frame.top + y) * gif.width + frame.left + x) = colour;
        }
    }
}

// The picture the movie shows `atCs` hundredths of a second in: every frame that has begun by then,
// laid over the ones before.
std::vector<machine::Rgb> ShownAt(const Gif& gif, int atCs) {
    std::vector<uint8_t> colours(static_cast<size_t>(gif.width) * gif.height, 0);
    int startCs = 0;
    for (const GifFrame& frame : gif.frames) {
        if (startCs > atCs) break;
        Lay(gif, frame, colours);
        startCs += frame.delayCs;
    }
    std::vector<machine::Rgb> picture;
    picture.reserve(colours.size());
    for (const uint8_t colour : colours)
        picture.push_back(gif.palette.at(colour));
    return picture;
}

// The movie as it plays: each picture it shows in turn (colour numbers) and for how many hundredths,
// a frame that leaves the picture as it was adding its time to the one before.
struct Showing {
    std::vector<uint8_t> picture;
    int cs = 0;
};

std::vector<Showing> Plays(const Gif& gif) {
    std::vector<Showing> plays;
    std::vector<uint8_t> picture(static_cast<size_t>(gif.width) * gif.height, 0);
    for (const GifFrame& frame : gif.frames) {
        Lay(gif, frame, picture);
        if (!plays.empty() && plays.back().picture == picture) {
            plays.back().cs += frame.delayCs;
        } else {
            plays.push_back({picture, frame.delayCs});
        }
    }
    return plays;
}

// Where two plays differ, said for a failure: the first showing that does, and its first pixel.
std::string PlaysDiffer(const std::vector<Showing>& got, const std::vector<Showing>& expected) {
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        if (got[i].cs != expected[i].cs) {
            return "showing " + std::to_string(i) + " lasts " + std::to_string(got[i].cs) +
                   " hundredths, not " + std::to_string(expected[i].cs);
        }
        if (got[i].picture.size() != expected[i].picture.size())
            return "showing " + std::to_string(i) + ": size";
        for (size_t p = 0; p < got[i].picture.size(); ++p) {
            if (got[i].picture[p] != expected[i].picture[p]) {
                return "showing " + std::to_string(i) + ": pixel (" + std::to_string(p % 640) + ", " +
                       std::to_string(p / 640) + ") is colour " + std::to_string(got[i].picture[p]) +
                       ", not " + std::to_string(expected[i].picture[p]);
            }
        }
    }
    if (got.size() != expected.size()) {
        return std::to_string(got.size()) + " showings, not " + std::to_string(expected.size());
    }
    return "";
}

TEST(BrenixReplayMovie, EachSnapIsTheMovieAtItsMomentWithThePointerDrawnOverIt) {
    // Snaps hold the screen without the pointer; the movie shows the pointer as the window does. So each
    // snap, with the arrow drawn where the script last put the mouse while the pointer shows, must be
    // what the movie shows at the snap's moment: one step for each input line before it.
    Folder folder;
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    constexpr int kStepMs = 250;
    struct Snap {
        const char* file;
        int inputLinesBefore;
        bool pointer; // shown, at (x, y)
        int x, y;
    };
    const Snap snaps[] = {
        {"s1.png", 0, false, 0, 0},    // the login window asks for the name
        {"s2.png", 2, false, 0, 0},    // and then for the password (twice, at a first start)
        {"s3.png", 7, true, 300, 200}, // it waits for Ok or Cancel
        {"s4.png", 9, true, 320, 240}, // the desktop
    };
    const std::string script = "clock 09:41:00.00\nsnap s1.png\ntype owner\nkey Enter\nsnap s2.png\n"
                               "type pw\nkey Enter\ntype pw\nkey Enter\nmouse 300 200\nsnap s3.png\n"
                               "mouse 225 360 left\nmouse 320 240\nsnap s4.png\nmouse 40 467 left\n";
    constexpr int kInputLines = 10;
    const testing::RunResult outcome =
        Replay(folder, {"--movie", "run.gif", "--movie-step", std::to_string(kStepMs)}, script);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");

    const auto gif = ReadGif(folder.Work() / "run.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 640);
    EXPECT_EQ(gif->height, 480);
    ASSERT_EQ(gif->palette.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(Same(gif->palette[i], machine::kPalette[i])) << "colour " << i;
    }
    EXPECT_TRUE(gif->loops);

    // Frames: the first the whole screen, the others only what changed; none disposed of; each up for
    // whole steps, the last for two seconds after the end.
    ASSERT_GE(gif->frames.size(), snaps->inputLinesBefore + 4u);
    const GifFrame& first = gif->frames.front();
    EXPECT_EQ(std::vector<int>({first.left, first.top, first.width, first.height}),
              std::vector<int>({0, 0, 640, 480}));
    int totalCs = 0;
    bool someSmaller = false;
    for (size_t i = 0; i < gif->frames.size(); ++i) {
        const GifFrame& frame = gif->frames[i];
        EXPECT_EQ(frame.disposal, DISPOSE_DO_NOT) << "frame " << i;
        if (i + 1 < gif->frames.size()) {
            EXPECT_TRUE(frame.delayCs > 0 && frame.delayCs % (kStepMs / 10) == 0)
                << "frame " << i << " delay " << frame.delayCs;
        }
        totalCs += frame.delayCs;
        someSmaller = someSmaller || frame.width * frame.height < 640 * 480 / 4;
    }
    EXPECT_EQ(gif->frames.back().delayCs, 200);
    EXPECT_EQ(totalCs, kInputLines * kStepMs / 10 + 200);
    EXPECT_TRUE(someSmaller);

    for (const Snap& snap : snaps) {
        const auto picture = ReadPng(folder.Work() / snap.file);
        ASSERT_TRUE(picture) << snap.file;
        const std::vector<machine::Rgb> shown = ShownAt(*gif, snap.inputLinesBefore * kStepMs / 10);
        int mismatches = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                machine::Rgb expected = picture->At(x, y);
                const int arrow = snap.pointer ? hosts::ArrowPixel(x - snap.x, y - snap.y) : 0;
                if (arrow != 0) expected = machine::kPalette[arrow == 1 ? 0 : 15];
                if (!Same(shown[static_cast<size_t>(y) * 640 + x], expected) && mismatches++ < 5) {
                    ADD_FAILURE() << snap.file << ": pixel (" << x << ", " << y << ")";
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << snap.file;
    }
}

// A frame with the rectangle from (left, top) to (right, bottom) painted in one colour.
hosts::Frame Painted(hosts::Frame frame, int left, int top, int right, int bottom, uint8_t colour) {
    for (int y = top; y <= bottom; ++y) {
        std::fill_n(&frame[static_cast<size_t>(y) * 640 + left], right - left + 1, colour);
    }
    return frame;
}

// The film's pictures, each at its moment, are the frames offered: whatever changed, however far apart
// the changes lie, and where frames come at the same moment (the last one shows), repeat the one before
// or put pixels back as they were two frames before.
TEST(BrenixReplayMovie, TheFilmShowsEachFrameOfferedForItsTime) {
    constexpr size_t kPixels = static_cast<size_t>(640) * 480;
    const hosts::Frame grey(kPixels, 8);
    const hosts::Frame status = Painted(grey, 0, 0, 263, 15, 15);     // the top line
    const hosts::Frame both = Painted(status, 400, 300, 411, 318, 0); // and a box far below
    const hosts::Frame back = Painted(both, 0, 0, 263, 15, 8);        // the top line as at first
    const hosts::Frame corner = Painted(back, 639, 479, 639, 479, 4); // the last pixel
    struct Offer {
        const hosts::Frame* frame;
        int64_t atMs;
    };
    // At 0 ms the grey is replaced at once; 300 and 400 ms repeat the frame before.
    const Offer offers[] = {{&grey, 0},   {&status, 0},   {&both, 100}, {&both, 300},
                            {&back, 400}, {&corner, 400}, {&grey, 500}, {&status, 700}};
    replay::Movie movie;
    for (const Offer& offer : offers) {
        movie.Offer(*offer.frame, offer.atMs);
    }
    const Result<std::string> film = movie.Finish(800);
    ASSERT_TRUE(film) << film.error().message;
    Folder folder;
    WriteFile(folder.Work() / "film.gif", *film);
    const auto gif = ReadGif(folder.Work() / "film.gif");
    ASSERT_TRUE(gif);
    struct Moment {
        int atCs;
        const hosts::Frame* shows;
    };
    const Moment moments[] = {{0, &status},  {9, &status}, {10, &both}, {35, &both},   {40, &corner},
                              {49, &corner}, {50, &grey},  {69, &grey}, {70, &status}, {279, &status}};
    for (const Moment& moment : moments) {
        const std::vector<machine::Rgb> shown = ShownAt(*gif, moment.atCs);
        size_t wrong = 0;
        for (size_t i = 0; i < kPixels; ++i) {
            if (!Same(shown[i], machine::kPalette[(*moment.shows)[i]])) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "at " << moment.atCs << " hundredths";
    }
    // A frame holds only what changed: the second only the box.
    ASSERT_GE(gif->frames.size(), 2u);
    const GifFrame& box = gif->frames[1];
    EXPECT_EQ(std::vector<int>({box.left, box.top, box.width, box.height}),
              std::vector<int>({400, 300, 12, 19}));
}

// Which rows a test tells the film may differ: those from `top` to `bottom`.
RowsThatMayDiffer RowsFrom(int top, int bottom) {
    RowsThatMayDiffer rows;
    for (int y = top; y <= bottom; ++y)
        rows.set(static_cast<size_t>(y));
    return rows;
}

// Told which rows may differ, the film compares only those, and is the film it makes untold byte for
// byte: a change in the one row named and nowhere else, nothing named, more named than changed, and a
// first frame taken whole whatever it is told.
TEST(BrenixReplayMovie, TheFilmToldWhichRowsMayDifferIsTheFilmUntold) {
    constexpr size_t kPixels = static_cast<size_t>(640) * 480;
    const hosts::Frame grey(kPixels, 8);
    const hosts::Frame dot = Painted(grey, 10, 200, 20, 200, 15);    // one row
    const hosts::Frame status = Painted(dot, 0, 0, 263, 15, 15);     // and the top line
    const hosts::Frame arrow = Painted(status, 50, 479, 52, 479, 0); // and the last row
    struct Offer {
        const hosts::Frame* frame;
        RowsThatMayDiffer mayDiffer;
    };
    const Offer offers[] = {
        {&grey, RowsThatMayDiffer{}}, {&dot, RowsFrom(200, 200)},
        {&dot, RowsThatMayDiffer{}},  {&status, RowsFrom(0, 15) | RowsFrom(300, 317)},
        {&arrow, RowsFrom(462, 479)}, {&grey, RowsFrom(0, 479)},
    };
    Movie told;
    Movie untold;
    int64_t atMs = 0;
    for (const Offer& offer : offers) {
        told.OfferChanged(*offer.frame, atMs, offer.mayDiffer);
        untold.Offer(*offer.frame, atMs);
        atMs += 100;
    }
    const Result<std::string> toldFilm = told.Finish(atMs);
    const Result<std::string> untoldFilm = untold.Finish(atMs);
    ASSERT_TRUE(toldFilm) << toldFilm.error().message;
    ASSERT_TRUE(untoldFilm) << untoldFilm.error().message;
    EXPECT_TRUE(*toldFilm == *untoldFilm)
        << toldFilm->size() << " bytes told, " << untoldFilm->size() << " untold";
    Folder folder;
    WriteFile(folder.Work() / "film.gif", *toldFilm);
    const auto gif = ReadGif(folder.Work() / "film.gif");
    ASSERT_TRUE(gif);
    // The grey, the dot (a frame of only its row), then the dot again stood on: no frame of its own.
    ASSERT_GE(gif->frames.size(), 2u);
    const GifFrame& changed = gif->frames[1];
    EXPECT_EQ(std::vector<int>({changed.left, changed.top, changed.width, changed.height}),
              std::vector<int>({10, 200, 11, 1}));
    EXPECT_EQ(changed.delayCs, 20);
    const std::vector<machine::Rgb> shown = ShownAt(*gif, 45);
    size_t wrong = 0;
    for (size_t i = 0; i < kPixels; ++i) {
        if (!Same(shown[i], machine::kPalette[arrow[i]])) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

// A row told unchanged is not looked at: a debug build stops there, a release build keeps the row as
// the film showed it.
TEST(BrenixReplayMovie, ARowToldUnchangedIsNotLookedAt) {
    constexpr size_t kPixels = static_cast<size_t>(640) * 480;
    const hosts::Frame grey(kPixels, 8);
    hosts::Frame dot = grey;
    dot[200 * 640 + 10] = 15;
    Movie movie;
    movie.Offer(grey, 0);
#ifdef NDEBUG
    movie.OfferChanged(dot, 100, RowsFrom(0, 199) | RowsFrom(201, 479));
    const Result<std::string> film = movie.Finish(200);
    ASSERT_TRUE(film) << film.error().message;
    Folder folder;
    WriteFile(folder.Work() / "film.gif", *film);
    const auto gif = ReadGif(folder.Work() / "film.gif");
    ASSERT_TRUE(gif);
    const std::vector<machine::Rgb> shown = ShownAt(*gif, 15);
    EXPECT_TRUE(Same(shown[200 * 640 + 10], machine::kPalette[8]));
#else
    EXPECT_DEATH(movie.OfferChanged(dot, 100, RowsFrom(0, 199) | RowsFrom(201, 479)),
                 "a row taken as unchanged differs");
#endif
}

// A reel that keeps each picture offered and the rows it was told may differ.
class KeptReel final : public Reel {
public:
    struct Kept {
        hosts::Frame picture;
        std::optional<RowsThatMayDiffer> mayDiffer; // none where it was not told
    };
    void Offer(const hosts::Frame& picture, int64_t /*atMs*/) override {
        kept.push_back({picture, std::nullopt});
    }
    void OfferChanged(const hosts::Frame& picture, int64_t /*atMs*/,
                      const RowsThatMayDiffer& mayDiffer) override {
        kept.push_back({picture, mayDiffer});
    }
    std::vector<Kept> kept;
};

// The replay host tells the film the rows the pointer's arrow left and reached, those the program drew
// into, and nothing more; every row it leaves out is as in the picture before.
TEST(ReplayHost, TheFilmIsToldTheRowsOfThePointersMovesAndOfWhatWasDrawn) {
    KeptReel reel;
    ReplayOptions options;
    options.movieStepMs = 100;
    options.reel = &reel;
    ReplayHost host(MustParse("mouse 100 100\nmouse 300 200\nmouse 300 200\nmouse 0 0\nmouse 5 5\n"),
                    options);
    machine::MouseDriver& mouse = host.GetMachine().mouse;
    const int status = RunOnReplay(host, [&] {
        SetScreenMode(kScreenMode640x480);
        DrawLine(0, 0, 639, 479, 8, kSolid, DrawMode::FilledBox);
        machine::MouseRegisters show{1};
        mouse.Interrupt(show);
        host.BeforeMouseRead(); // filmed: the pointer where the driver starts it
        host.BeforeMouseRead(); // moved, nothing drawn
        host.BeforeMouseRead(); // moved again
        DrawLine(20, 400, 60, 409, 1, kSolid, DrawMode::FilledBox);
        host.BeforeMouseRead(); // drawn into, the pointer where it was
        machine::MouseRegisters hide{2};
        mouse.Interrupt(hide);
        host.BeforeMouseRead(); // the pointer hidden
        host.BeforeMouseRead(); // hidden still, moved: the script then runs out
    });
    EXPECT_EQ(status, -1);
    const RowsThatMayDiffer expected[] = {
        RowsFrom(0, 479),
        RowsFrom(240, 257) | RowsFrom(100, 117),
        RowsFrom(100, 117) | RowsFrom(200, 217),
        RowsFrom(400, 409),
        RowsFrom(200, 217),
        RowsThatMayDiffer{},
    };
    ASSERT_EQ(reel.kept.size(), std::size(expected));
    for (size_t i = 0; i < reel.kept.size(); ++i) {
        const KeptReel::Kept& kept = reel.kept[i];
        ASSERT_TRUE(kept.mayDiffer) << "picture " << i;
        EXPECT_EQ(*kept.mayDiffer, expected[i])
            << "picture " << i << ": told " << kept.mayDiffer->to_string();
        if (i == 0) continue;
        const hosts::Frame& before = reel.kept[i - 1].picture;
        for (size_t y = 0; y < 480; ++y) {
            const bool same = std::ranges::equal(std::span(kept.picture).subspan(y * 640, 640),
                                                 std::span(before).subspan(y * 640, 640));
            EXPECT_TRUE(same || kept.mayDiffer->test(y)) << "picture " << i << ", row " << y;
        }
    }
    // The pointer's moves and the box did change what the pictures show.
    EXPECT_NE(reel.kept[1].picture, reel.kept[0].picture);
    EXPECT_NE(reel.kept[3].picture, reel.kept[2].picture);
    EXPECT_NE(reel.kept[4].picture, reel.kept[3].picture);
    EXPECT_EQ(reel.kept[5].picture, reel.kept[4].picture);
}

// The film of each script plays as the one kept beside it, written with giflib's encoder before the
// film had an encoder of its own: the same pictures, each for the same time.
TEST(BrenixReplayMovie, TheFilmPlaysAsTheFilmsWrittenBefore) {
    for (const char* name : {"road", "wander"}) {
        Folder folder;
        fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
        const std::string script = ScriptFile((std::string("films/") + name + ".txt").c_str());
        const testing::RunResult outcome = Replay(folder, {"--movie", "film.gif", script});
        ASSERT_EQ(outcome.status, 0) << name << ": " << testing::Describe(outcome);
        const auto now = ReadGif(folder.Work() / "film.gif");
        const auto before = ReadGif(ScriptFile((std::string("films/") + name + ".gif").c_str()));
        ASSERT_TRUE(now) << name;
        ASSERT_TRUE(before) << name;
        EXPECT_EQ(now->width, before->width) << name;
        EXPECT_EQ(now->height, before->height) << name;
        ASSERT_EQ(now->palette.size(), before->palette.size()) << name;
        for (size_t i = 0; i < now->palette.size(); ++i) {
            EXPECT_TRUE(Same(now->palette[i], before->palette[i])) << name << ": colour " << i;
        }
        EXPECT_TRUE(now->loops) << name;
        const std::vector<Showing> plays = Plays(*now);
        EXPECT_GT(plays.size(), 8u) << name;
        EXPECT_EQ(PlaysDiffer(plays, Plays(*before)), "") << name;
        // Both are read as strictly (the check on the strict reader itself being the film before).
        for (const fs::path& film : {folder.Work() / "film.gif",
                                     fs::path(ScriptFile((std::string("films/") + name + ".gif").c_str()))}) {
            for (const StrictImage& image : DecodeStrictly(ReadFile(film))) {
                EXPECT_EQ(image.fault, "") << film;
            }
        }
    }
}

// Pictures that are hard on the encoder play as they were offered: noise in all 16 colours (which fills
// the encoder's table of 4,096 codes over and over, each time cleared), a change of the whole screen
// with no colour left over to mark what did not change, runs of every length, one colour over the whole
// screen, a change in part, changes of every size from one pixel up, a frame that changes nothing.
TEST(BrenixReplayMovie, PicturesHardOnTheEncoderPlayAsOffered) {
    constexpr size_t kPixels = static_cast<size_t>(640) * 480;
    std::mt19937 random(27); // the same pictures at every run
    const auto noise = [&](int colours) {
        hosts::Frame frame(kPixels);
        for (uint8_t& pixel : frame)
            pixel = static_cast<uint8_t>(random() % static_cast<unsigned>(colours));
        return frame;
    };
    std::vector<hosts::Frame> frames;
    frames.push_back(noise(16));
    frames.push_back(noise(16));
    hosts::Frame runs(kPixels);
    for (size_t at = 0, length = 1, colour = 0; at < kPixels;
         at += length, ++length, colour = (colour + 5) % 16) {
        std::fill_n(runs.begin() + static_cast<std::ptrdiff_t>(at), std::min(length, kPixels - at),
                    static_cast<uint8_t>(colour));
    }
    frames.push_back(runs);
    frames.push_back(hosts::Frame(kPixels, 7));
    hosts::Frame part = frames.back();
    const hosts::Frame two = noise(2);
    std::copy_n(two.begin(), kPixels / 2, part.begin() + static_cast<std::ptrdiff_t>(kPixels / 4));
    frames.push_back(part);
    for (int size = 1; size <= 80; ++size) {
        hosts::Frame changed = frames.back();
        const size_t at = static_cast<size_t>(size) * 640 * 5 + static_cast<size_t>(size) * 3;
        for (int i = 0; i < size; ++i)
            changed[at + static_cast<size_t>(i)] = static_cast<uint8_t>(random() % 16);
        frames.push_back(changed);
    }
    frames.push_back(frames.back());

    replay::Movie movie;
    std::vector<Showing> expected;
    int64_t atMs = 0;
    for (const hosts::Frame& frame : frames) {
        movie.Offer(frame, atMs);
        atMs += 100;
        if (!expected.empty() && expected.back().picture == frame) {
            expected.back().cs += 10;
        } else {
            expected.push_back({frame, 10});
        }
    }
    const Result<std::string> film = movie.Finish(atMs);
    ASSERT_TRUE(film) << film.error().message;
    expected.back().cs += 200;
    Folder folder;
    WriteFile(folder.Work() / "film.gif", *film);
    const auto gif = ReadGif(folder.Work() / "film.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(PlaysDiffer(Plays(*gif), expected), "");
    // Each image's codes are what a strict reader takes, to the end code and no further; the noise
    // filled the table of codes, which was then cleared.
    const std::vector<StrictImage> strict = DecodeStrictly(*film);
    ASSERT_EQ(strict.size(), gif->frames.size());
    for (size_t i = 0; i < strict.size(); ++i) {
        EXPECT_EQ(strict[i].fault, "") << "image " << i;
        EXPECT_EQ(strict[i].pixels, gif->frames[i].pixels) << "image " << i;
    }
    EXPECT_GT(strict[0].clears, 10);
    // The first frame and the change of the whole screen hold the whole screen.
    ASSERT_GE(gif->frames.size(), 2u);
    for (const GifFrame& whole : {gif->frames[0], gif->frames[1]}) {
        EXPECT_EQ(std::vector<int>({whole.left, whole.top, whole.width, whole.height}),
                  std::vector<int>({0, 0, 640, 480}));
    }
    EXPECT_FALSE(movie.Finish(atMs)) << "a movie is finished once";
}

TEST(BrenixReplayMovie, AMovieThatCannotBeWrittenEndsWith4AndLeavesWhatWasThere) {
    struct Case {
        const char* target;
        const char* said;
    };
    // Two ways to fail: a folder that doesn't exist, and a target that is itself a folder. The
    // second is set up below with a file inside, to show that nothing of it is cleared away.
    const Case cases[] = {
        {"no/such/folder/run.gif", "no/such/folder/run.gif"},
        {"folder.gif", "folder.gif is not a regular file"},
    };
    for (const Case& c : cases) {
        Folder folder;
        fs::create_directory(folder.Work() / "folder.gif");
        WriteFile(folder.Work() / "folder.gif" / "kept", "kept");
        const testing::RunResult outcome =
            Replay(folder, {"--no-graphics", "--movie", c.target}, "key Enter\n");
        EXPECT_EQ(outcome.status, 4) << c.target;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        // No half-written movie or temporary file may be left beside the folder.
        EXPECT_EQ(FilesIn(folder.Work()), (std::set<std::string>{"folder.gif"})) << c.target;
        EXPECT_EQ(ReadFile(folder.Work() / "folder.gif" / "kept"), "kept");
    }
}

TEST(BrenixReplayMovie, AnOldMovieIsReplacedWhole) {
    Folder folder;
    // The old content is no GIF at all, so reading the file back as one proves that nothing of it
    // remained at the front.
    WriteFile(folder.Work() / "run.gif", "an older film");
    const testing::RunResult outcome = Replay(folder, {"--no-graphics", "--movie=run.gif"}, "key Enter\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto gif = ReadGif(folder.Work() / "run.gif");
    ASSERT_TRUE(gif);
    // The error report on the text screen, up until the key, then held.
    ASSERT_EQ(gif->frames.size(), 1u);
    // One input line at the default step of 100 ms is 10 hundredths. The single frame is also the
    // last, so the two seconds are added to the same delay.
    EXPECT_EQ(gif->frames[0].delayCs, 10 + 200);
    EXPECT_EQ(FilesIn(folder.Work()), (std::set<std::string>{"run.gif"}));
}

TEST(BrenixReplay, HelpDescribesTheScript) {
    Folder folder;
    const testing::RunResult outcome = Replay(folder, {"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out.starts_with("Usage: brenix-replay [options] [SCRIPT]")) << outcome.out;
    // Parts of the text are looked for, not the whole of it, so its wording can change as long as
    // these remain.
    for (const char* word : {"--no-mouse", "--no-graphics", "--dos-version", "--last-frame", "--movie FILE",
                             "--movie-step MS", "standard input", "polls N", "snap FILE", "Exit status"}) {
        EXPECT_NE(outcome.out.find(word), std::string::npos) << word;
    }
    // Asking for help must not start the program, which would have left its font file here.
    EXPECT_TRUE(FilesIn(folder.Work()).empty());
}

} // namespace
} // namespace brenix::replay
