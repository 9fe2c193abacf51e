// brenix as a user runs it: a real window on an X server of its own (Xvfb), xdotool as the user's
// hands and xwd as the eyes. What the window shows is read back into frame pixels and compared with
// the frame the same road leaves on the headless host.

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
#include <thread>
#include <vector>

#include "gui/brenix_window.h"
#include "gui/window_manager.h"
#include "gui/x_session.h"
#include "hosts/common/pointer_arrow.h"
#include "machine/display.h"
#include "machine/screen_text.h"
#include "support/files.h"
#include "support/png_file.h"
#include "support/run_program.h"

namespace brenix::gui {
namespace {

using testing::FilesIn;
using testing::ReadFile;

// ---- the program ---------------------------------------------------------------------------------

// After a Break or an error report: keys typed during the report's short pause are dropped, so keep
// pressing one until the program ends.
::testing::AssertionResult PressKeysUntilTheEnd(WindowedProgram& brenix) {
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
        brenix.Key("space");
        if (const std::optional<testing::RunResult> ended = brenix.Exit(200ms))
            return brenix.Exited(ended, 0);
    }
    return brenix.EndsWith(0, 0s);
}

// ---- the tests -----------------------------------------------------------------------------------

class InAWindow : public OnAnXServer {};

TEST_F(InAWindow, FromTheLoginToTheDesktopAndOutThroughGo) {
    // The frame the same road leaves on the headless host, the pointer at (300, 200) on the desktop.
    const std::optional<hosts::Frame> reference =
        ReplayFrame(BRENIX_SHIPPED_FONT,
                    "type owner\nkey Enter\ntype correct horse\nkey Enter\ntype correct horse\nkey Enter\n"
                    "mouse 225 360 left\nmouse 300 200\n");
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
    // A first start: the password once more, to confirm it.
    seen =
        brenix.WaitFor([](const Seen& s) { return s.Row(15).find("Password again ? ") != std::string::npos; },
                       "the second password prompt");
    ASSERT_TRUE(seen);
    brenix.Type("correct horse");
    brenix.Key("Return");
    seen = brenix.WaitFor(PasswordAccepted, "the password accepted");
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
            const int arrow = hosts::ArrowPixel(x - 300, y - 200);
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
    EXPECT_TRUE(brenix.EndsWith(0));
    EXPECT_TRUE(brenix.WindowGone());
    EXPECT_EQ(brenix.Out(), "");
    EXPECT_EQ(brenix.Err(), "");
    EXPECT_EQ(FilesIn(folder_.Work()),
              (std::set<std::string>{"accounts.dat", "accounts.dat.lock", "system2.qbf"}));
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
    EXPECT_TRUE(PressKeysUntilTheEnd(brenix));
    EXPECT_TRUE(brenix.WindowGone());
    EXPECT_EQ(brenix.Out(), "");
}

TEST_F(InAWindow, SigintAndSigtermEndTheProgramWhileItWaitsForAKey) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        Folder folder;
        Brenix brenix(*server_, folder);
        ASSERT_TRUE(brenix.FindWindow());
        ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
        brenix.Signal(signal);
        EXPECT_TRUE(brenix.EndsWith(0));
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

// Types the password, twice where the screen asks for it again, until it is accepted.
bool GivePassword(Brenix& brenix, const std::string& password) {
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

bool LogIn(Brenix& brenix, const std::string& name, const std::string& password) {
    brenix.Type(name);
    brenix.Key("Return");
    return GivePassword(brenix, password);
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
    testing::RunResult run;
    std::optional<std::vector<uint8_t>> last;
};

// brenix-replay --last-frame run on a script in a folder holding only the shipped font, as the
// recording's folder was when it began.
Replayed ReplayInACopy(const fs::path& script) {
    Folder copy;
    fs::copy_file(BRENIX_SHIPPED_FONT, copy.Work() / "system2.qbf");
    Replayed replayed;
    replayed.run = testing::RunProgram(
        {BRENIX_REPLAY_PROGRAM, "--last-frame", (copy.Io() / "last.png").string(), script.string()},
        {.folder = copy.Work(), .timeLimit = kDeadline});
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
            const int arrow = pointer ? hosts::ArrowPixel(x - pointer->first, y - pointer->second) : 0;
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
    EXPECT_TRUE(brenix.EndsWith(0));

    const std::string recorded = ReadFile(script);
    EXPECT_TRUE(recorded.starts_with("# Recorded by brenix-record, from a first start")) << recorded;
    EXPECT_EQ(recorded.find("correct horse"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\ntype *************\nkey Enter\n"), std::string::npos) << recorded;
    EXPECT_EQ(FilesIn(folder_.Work()),
              (std::set<std::string>{"accounts.dat", "accounts.dat.lock", "system2.qbf"}));

    const Replayed replayed = ReplayInACopy(script);
    EXPECT_TRUE(replayed.run.ExitedWith(0)) << replayed.run << recorded;
    ASSERT_TRUE(replayed.last) << replayed.run.err;
    // The same desktop, clock and status line included, but for the pointer the window draws over it.
    EXPECT_EQ(Differences(*beforeGo, *replayed.last, {{40, 467}}), 0) << recorded;
}

TEST_F(InAWindow, AKilledRecordingReplaysUpToWhereItWasCut) {
    const fs::path script = folder_.Io() / "cut.txt";
    Brenix brenix(*server_, folder_, {BRENIX_RECORD_PROGRAM, script.string()});
    std::optional<Seen> seen = ToTheDesktop(brenix, "pw");
    ASSERT_TRUE(seen);
    // Once the program has polled on after the move, the move's line is finished and written.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(script).find("\nmouse 300 200\n") != std::string::npos; }))
        << ReadFile(script);
    seen = brenix.Look();
    ASSERT_TRUE(seen);
    brenix.Signal(SIGKILL);
    const std::optional<testing::RunResult> ended = brenix.Exit();
    ASSERT_TRUE(ended && ended->signal != 0) << brenix.Ending(ended);

    const std::string recorded = ReadFile(script);
    EXPECT_NE(recorded.find("\nmouse 300 200\n"), std::string::npos) << recorded;
    const Replayed replayed = ReplayInACopy(script);
    EXPECT_TRUE(replayed.run.ExitedWith(3)) << replayed.run << recorded;
    EXPECT_NE(replayed.run.err.find("ran out"), std::string::npos) << replayed.run.err;
    ASSERT_TRUE(replayed.last) << replayed.run.err;
    EXPECT_EQ(Differences(*seen, *replayed.last, {{300, 200}}), 0) << recorded;
}

// The pictures of the test folder's home: PrintScreen writes into its Pictures folder.
class PicturesOfAHome {
public:
    explicit PicturesOfAHome(const Folder& folder) : home_(folder.Home()), variable_(folder.HomeVariable()) {}
    // The variable that gives the program the home.
    const std::string& Home() const { return variable_; }
    fs::path Folder() const { return home_ / "Pictures"; }
    // The picture that has come since the last call, once it is there whole.
    std::optional<fs::path> Next() {
        std::optional<fs::path> found;
        WaitUntil([&] {
            if (!fs::exists(Folder())) return false;
            for (const std::string& name : FilesIn(Folder())) {
                // A picture is written beside its name first, to a name that ends otherwise.
                if (!taken_.contains(name) && name.starts_with("brenix-") && name.ends_with(".png"))
                    found = Folder() / name;
            }
            return found.has_value();
        });
        if (found) taken_.insert(found->filename().string());
        return found;
    }

private:
    fs::path home_;
    std::string variable_;
    std::set<std::string> taken_;
};

TEST_F(InAWindow, PrintScreenWritesTheShownFrameToANewPictureAndTheProgramNeverSeesIt) {
    PicturesOfAHome pictures(folder_);
    Brenix brenix(*server_, folder_, {BRENIX_PROGRAM, "--here"}, std::nullopt, {pictures.Home()});
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    brenix.Type("ab");
    std::optional<Seen> seen = brenix.WaitFor(
        [](const Seen& s) { return s.Row(12).find("Login Name ? ab") != std::string::npos; }, "the typed ab");
    ASSERT_TRUE(seen);
    const auto titled = [&](const std::string& title) {
        return brenix.Xdotool({"getwindowname", brenix.Window()}).out == title + "\n";
    };
    brenix.Key("Print");
    const std::optional<fs::path> atLoginPath = pictures.Next();
    ASSERT_TRUE(atLoginPath) << "no picture in " << pictures.Folder();
    // The title names the file for a moment, then is the program's again.
    EXPECT_TRUE(WaitUntil([&] { return titled(atLoginPath->string()); }))
        << "the title never named the picture";
    EXPECT_TRUE(WaitUntil([&] { return titled("Brenix"); })) << "the title never came back";
    const std::optional<std::vector<uint8_t>> atLogin = testing::ReadFramePng(*atLoginPath);
    ASSERT_TRUE(atLogin);
    EXPECT_EQ(Differences(*seen, *atLogin), 0);

    // The key gave the line nothing: the next key lands right after "ab".
    brenix.Type("c");
    brenix.Key("Return");
    seen = brenix.WaitFor(NameAccepted, "the name accepted");
    ASSERT_TRUE(seen);
    const std::string nameRow = seen->Row(12);
    EXPECT_EQ(nameRow.substr(nameRow.find("Login Name ? "), 17), "Login Name ? abc ") << nameRow;

    // On the desktop, with the pointer drawn where the window shows it.
    ASSERT_TRUE(GivePassword(brenix, "pw"));
    brenix.Click(225, 360);
    brenix.Move(300, 200);
    seen = WaitForStatus(brenix, 300, 200);
    ASSERT_TRUE(seen);
    brenix.Key("Print");
    const std::optional<fs::path> onDesktopPath = pictures.Next();
    ASSERT_TRUE(onDesktopPath) << "no second picture in " << pictures.Folder();
    const std::optional<std::vector<uint8_t>> onDesktop = testing::ReadFramePng(*onDesktopPath);
    ASSERT_TRUE(onDesktop);
    EXPECT_EQ(Differences(*seen, *onDesktop), 0);
    EXPECT_EQ(hosts::ArrowPixel(0, 0), 1);
    EXPECT_EQ((*onDesktop)[200 * kWidth + 300], 0); // the arrow's tip, black over the dark grey

    brenix.Click(40, 467);
    EXPECT_TRUE(brenix.EndsWith(0));
    EXPECT_EQ(FilesIn(folder_.Work()),
              (std::set<std::string>{"accounts.dat", "accounts.dat.lock", "system2.qbf"}));
    EXPECT_EQ(FilesIn(pictures.Folder()),
              (std::set<std::string>{atLoginPath->filename().string(), onDesktopPath->filename().string()}));
}

TEST_F(InAWindow, PrintScreenPastTheLimitOnFileSizesSaysSoAndTheProgramGoesOn) {
    PicturesOfAHome pictures(folder_);
    // 1 KiB: the login window's picture takes some 2.5 KB.
    Brenix brenix(*server_, folder_, {BRENIX_PROGRAM, "--here"}, 1024, {pictures.Home()});
    ASSERT_TRUE(brenix.FindWindow());
    ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
    brenix.Type("ab");
    ASSERT_TRUE(
        brenix.WaitFor([](const Seen& s) { return s.Row(12).find("Login Name ? ab") != std::string::npos; },
                       "the typed ab"));
    const auto titled = [&](const std::string& title) {
        return brenix.Xdotool({"getwindowname", brenix.Window()}).out == title + "\n";
    };
    brenix.Key("Print");
    // One line: the picture's path in the pictures folder, and why.
    const std::string cannot = "cannot write " + (pictures.Folder() / "brenix-").string();
    const std::string why = ".png: " + std::string(std::strerror(EFBIG));
    const auto said = [&] {
        const std::string err = brenix.Err();
        return err.starts_with("brenix: " + cannot) && err.ends_with(why + "\n") &&
               std::count(err.begin(), err.end(), '\n') == 1;
    };
    ASSERT_TRUE(WaitUntil([&] { return said() || brenix.Ended(); }) && !brenix.Ended())
        << "brenix " << brenix.Ending(brenix.Exit(1s));
    const std::string message = brenix.Err().substr(std::string("brenix: ").size());
    EXPECT_TRUE(WaitUntil([&] { return titled("Brenix: " + message.substr(0, message.size() - 1)); }))
        << "the title never said why the screenshot failed";
    EXPECT_TRUE(WaitUntil([&] { return titled("Brenix"); })) << "the title never came back";

    // The line still takes keys, and the program ends as it always does.
    brenix.Type("c");
    EXPECT_TRUE(
        brenix.WaitFor([](const Seen& s) { return s.Row(12).find("Login Name ? abc") != std::string::npos; },
                       "the typed c"));
    brenix.Signal(SIGTERM);
    EXPECT_TRUE(brenix.EndsWith(0));
    EXPECT_TRUE(said()) << brenix.Err();
    EXPECT_EQ(FilesIn(folder_.Work()), std::set<std::string>{"system2.qbf"})
        << "a picture or a temporary file was left behind";
    EXPECT_TRUE(FilesIn(pictures.Folder()).empty()) << "a picture or a temporary file was left behind";
}

// ---- every road out, round after round --------------------------------------------------------------

// However the X server orders the last things the program sent and its window's end, each road out
// ends with exit status 0 and nothing on standard error: GO! right after a click, the key after a
// Break, the window's close button, and the quit signals, round after round.
TEST_F(InAWindow, EveryRoadOutEndsCleanlyRoundAfterRound) {
    constexpr int kRounds = 8;
    // The owner's account, made once by a first start, so that each round is a plain login.
    Folder first;
    {
        Brenix brenix(*server_, first);
        ASSERT_TRUE(ToTheDesktop(brenix, "pw"));
        brenix.Click(40, 467);
        ASSERT_TRUE(brenix.EndsWith(0));
    }
    struct Road {
        const char* what;
        bool fromTheDesktop; // else from the login prompt
        std::function<::testing::AssertionResult(Brenix&, int round)> end;
    };
    const Road roads[] = {
        {"GO!", true,
         [](Brenix& brenix, int) {
             brenix.Click(40, 467);
             return brenix.EndsWith(0);
         }},
        {"the key after the Break", false,
         [](Brenix& brenix, int) {
             brenix.Key("ctrl+c");
             if (!brenix.WaitFor(
                     [](const Seen& s) { return s.Row(13).starts_with("Hit any key to return to system"); },
                     "the break"))
                 return ::testing::AssertionFailure() << "no break";
             return PressKeysUntilTheEnd(brenix);
         }},
        {"the close button", true,
         [this](Brenix& brenix, int) {
             brenix.Move(500, 100);
             if (!AskToClose(server_->Display(), brenix.Window()))
                 return ::testing::AssertionFailure() << "the request to close could not be sent";
             return brenix.EndsWith(0);
         }},
        {"a quit signal", false,
         [](Brenix& brenix, int round) {
             brenix.Type("ab");
             brenix.Signal(round % 2 == 0 ? SIGINT : SIGTERM);
             return brenix.EndsWith(0);
         }},
    };
    for (int round = 1; round <= kRounds; ++round) {
        for (const Road& road : roads) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + road.what);
            Folder folder;
            if (road.fromTheDesktop)
                fs::copy_file(first.Work() / "accounts.dat", folder.Work() / "accounts.dat");
            Brenix brenix(*server_, folder);
            if (road.fromTheDesktop) {
                ASSERT_TRUE(ToTheDesktop(brenix, "pw"));
            } else {
                ASSERT_TRUE(brenix.FindWindow());
                ASSERT_TRUE(brenix.WaitFor(LoginPromptShown, "the login prompt"));
            }
            EXPECT_TRUE(road.end(brenix, round));
            EXPECT_EQ(brenix.Out() + brenix.Err(), "");
        }
    }
}

// ---- without a window ----------------------------------------------------------------------------

testing::RunResult RunBrenix(const Folder& folder, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
    std::vector<std::string> argv{BRENIX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProgram(argv, {.folder = folder.Work(), .environment = env, .timeLimit = kDeadline});
}

// A user's shell outside a desktop: no display of any kind, and no video driver named. The program
// must not wait before a window drawn into memory, and says in one line of its own why there is none.
TEST(WithoutAWindow, NoDisplayIsAnIllegalFunctionCallReportedOnTheTerminal) {
    Folder folder;
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    // Standard input is no terminal, so the report's key wait goes on at once.
    const testing::RunResult outcome = RunBrenix(folder, {"--here"}, testing::CleanEnvironment());
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome;
    EXPECT_TRUE(outcome.err.starts_with("brenix: cannot open a window: x11: DISPLAY is not set; "))
        << outcome.err;
    EXPECT_NE(outcome.err.find("wayland: XDG_RUNTIME_DIR is not set"), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    for (const char* memory : {"offscreen", "dummy"})
        EXPECT_EQ(outcome.err.find(memory), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("\nIllegal function call in module BRENIX   at address "), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n\nHit any key to return to system\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"system2.qbf"});

    // A display named but not there.
    const testing::RunResult gone =
        RunBrenix(folder, {"--here"},
                  testing::WithVariables(testing::CleanEnvironment(), {"DISPLAY=:999", NoLeakCheck()}));
    EXPECT_TRUE(gone.ExitedWith(0)) << gone;
    EXPECT_NE(gone.err.find("x11: cannot connect to the X server of DISPLAY :999"), std::string::npos)
        << gone.err;
}

TEST(WithoutAWindow, TakesNoArgumentsButHereAndHelp) {
    Folder folder;
    const std::vector<std::string> env = testing::CleanEnvironment();
    const testing::RunResult help = RunBrenix(folder, {"--help"}, env);
    EXPECT_TRUE(help.ExitedWith(0)) << help;
    EXPECT_TRUE(help.out.starts_with("Usage: brenix [--here]\n")) << help.out;
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {{{"script.txt"}, "script.txt"},
                 {{"--help", "x"}, "x"},
                 {{"-h"}, "-h"},
                 {{"--here", "--here"}, "--here"},
                 {{"--there"}, "--there"}};
    for (const auto& c : cases) {
        const testing::RunResult extra = RunBrenix(folder, c.args, env);
        EXPECT_TRUE(extra.ExitedWith(2)) << c.args[0] << ": " << extra;
        EXPECT_EQ(extra.err,
                  std::string("brenix: takes no arguments but --here, --help or --version, not '") + c.named +
                      "'\nTry 'brenix --help'.\n");
        EXPECT_EQ(extra.out, "");
    }
    EXPECT_TRUE(FilesIn(folder.Work()).empty());
}

TEST(WithoutAWindow, RecordNeedsANewScriptFileAndRunsNothingWithout) {
    Folder folder;
    testing::WriteFile(folder.Work() / "old.txt", "mine");
    const auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{BRENIX_RECORD_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing::RunProgram(argv, {.folder = folder.Work(), .timeLimit = kDeadline});
    };
    const testing::RunResult help = run({"--help"});
    EXPECT_TRUE(help.ExitedWith(0)) << help;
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
        const testing::RunResult outcome = run(c.args);
        EXPECT_TRUE(outcome.ExitedWith(2)) << c.message << ": " << outcome;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(ReadFile(folder.Work() / "old.txt"), "mine");
    EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"old.txt"});
}

} // namespace
} // namespace brenix::gui
