// brenix as the command people type: it sets up the user's Brenix folder and runs there. Run as a
// user runs it, with a home and a data folder of the test's own and a clean environment: a damaged
// font kept and replaced, a home that is not there refused, a refusal from the menu (standard error
// no terminal) shown in a message box under Xvfb, and a folder swapped for a link in a loop while
// hundreds of starts go on, none of which may run in the folder the link leads to.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "gui/brenix_window.h"
#include "gui/x_session.h"
#include "support/files.h"
#include "support/run_program.h"

namespace brenix::launch {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::ReadFile;
using testing::WriteFile;
using namespace std::chrono_literals;

// A fresh folder with a home and a data folder in it.
class Folders : public testing::TempFolder {
public:
    Folders() : TempFolder("brenix-launch") {
        fs::create_directory(Home());
        fs::create_directory(Data());
    }
    fs::path Home() const { return Root() / "home"; }
    fs::path Data() const { return Root() / "data"; }
    fs::path Mine() const { return Data() / "brenix"; }
    // A user's environment with this home and data folder, and `more`.
    std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> set = {"HOME=" + Home().string(), "XDG_DATA_HOME=" + Data().string(),
                                        gui::NoLeakCheck()};
        set.insert(set.end(), more.begin(), more.end());
        return testing::WithVariables(testing::CleanEnvironment(), set);
    }
};

// brenix started in `folders`' work folder, which it must leave alone, with `env`, to its end.
testing::RunResult RunBrenix(const Folders& folders, const std::vector<std::string>& env,
                             const std::string& program = BRENIX_PROGRAM) {
    return testing::RunProgram({program}, {.folder = folders.Work(), .environment = env});
}

// Without a display, a start that set up its folder ends at the window it cannot open: the shell's
// error report, and exit status 0.
constexpr const char* kNoWindow = "brenix: cannot open a window: x11: DISPLAY is not set";

TEST(BrenixFolder, ADamagedFontIsKeptUnderAFreeNameAndTheShippedOnePutInItsPlace) {
    const std::string shipped = ReadFile(BRENIX_SHIPPED_FONT);
    const struct {
        const char* what;
        std::vector<std::string> taken; // the names of the user's copies already there
        const char* keptAs;
    } cases[] = {
        {"the first", {}, "system2.qbf.damaged"},
        {"beside an older one", {"system2.qbf.damaged"}, "system2.qbf.damaged-2"},
        {"beside two", {"system2.qbf.damaged", "system2.qbf.damaged-2"}, "system2.qbf.damaged-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folders folders;
        fs::create_directory(folders.Mine());
        fs::permissions(folders.Mine(), fs::perms(0700));
        const std::string damaged = shipped.substr(0, 1000);
        WriteFile(folders.Mine() / "system2.qbf", damaged);
        std::set<std::string> expected = {"system2.qbf", c.keptAs};
        for (const std::string& name : c.taken) {
            WriteFile(folders.Mine() / name, "older " + name);
            expected.insert(name);
        }
        const testing::RunResult run = RunBrenix(folders, folders.Environment());
        EXPECT_TRUE(run.ExitedWith(0)) << run;
        const std::string fault = "the index entry of code 84 is record 502, outside 228 to 501 "
                                  "(and 172 more faults)";
        EXPECT_TRUE(run.err.starts_with(
            "brenix: " + folders.Mine().string() + "/system2.qbf cannot be read as a label font (" + fault +
            "): it is kept as " + c.keptAs + ", and the shipped font is put in its place\n" + kNoWindow))
            << run.err;
        EXPECT_EQ(FilesIn(folders.Mine()), expected);
        EXPECT_EQ(ReadFile(folders.Mine() / c.keptAs), damaged);
        EXPECT_EQ(ReadFile(folders.Mine() / "system2.qbf"), shipped);
        for (const std::string& name : c.taken)
            EXPECT_EQ(ReadFile(folders.Mine() / name), "older " + name);
        EXPECT_TRUE(FilesIn(folders.Work()).empty());

        // The next start finds the font sound and says nothing of it.
        const testing::RunResult again = RunBrenix(folders, folders.Environment());
        EXPECT_TRUE(again.err.starts_with(kNoWindow)) << again.err;
        EXPECT_EQ(FilesIn(folders.Mine()), expected);
    }
}

TEST(BrenixFolder, AHomeOrDataFolderThatIsNotThereIsRefusedAndNothingIsMade) {
    Folders folders;
    const fs::path missing = folders.Root() / "missing/deep";
    const struct {
        std::vector<std::string> set;
        std::string says;
    } cases[] = {
        {{"HOME=" + missing.string()},
         "brenix: your home folder " + missing.string() +
             " does not exist: set HOME to your home folder (or XDG_DATA_HOME to a folder for Brenix's "
             "data) and start again\n"},
        {{"HOME=" + folders.Home().string(), "XDG_DATA_HOME=" + missing.string()},
         "brenix: XDG_DATA_HOME names " + missing.string() + ", in " + missing.parent_path().string() +
             ", which does not exist: make it, or set XDG_DATA_HOME to a folder that exists (or unset "
             "it), and start again\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> set = c.set;
        set.push_back(gui::NoLeakCheck());
        const testing::RunResult run =
            RunBrenix(folders, testing::WithVariables(testing::CleanEnvironment(), set));
        EXPECT_TRUE(run.ExitedWith(1)) << run;
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(folders.Root() / "missing"));
        EXPECT_TRUE(FilesIn(folders.Home()).empty());
        EXPECT_TRUE(FilesIn(folders.Work()).empty());
    }
}

// ---- on an X server ------------------------------------------------------------------------------

class FromTheMenu : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!gui::OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        server_ = std::make_unique<gui::XServer>(folders_.Io() / "xvfb.log");
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start:\n"
                                                 << ReadFile(folders_.Io() / "xvfb.log");
    }

    // The message box's window, once it is there; empty when none came up.
    std::string FindBox(const testing::StartedProgram& brenix) const {
        std::string box;
        gui::WaitUntil([&] {
            const testing::RunResult found =
                server_->RunTool({"xdotool", "search", "--name", std::string("^") + kTitle + "$"});
            if (found.status == 0 && !found.out.empty()) box = found.out.substr(0, found.out.find('\n'));
            return !box.empty() || brenix.Ended();
        });
        return box;
    }

    static constexpr const char* kTitle = "Brenix cannot start";
    Folders folders_;
    std::unique_ptr<gui::XServer> server_;
};

// Standard error a file, as a desktop's menu leaves it: each failure that ends the start is shown in a
// message box too, and the program goes on (to its end) once the box is closed.
TEST_F(FromTheMenu, AFailureIsShownInAMessageBoxWithTheWordsOfStandardError) {
    const std::string mine = folders_.Mine().string();
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> set;
        std::string says;
        int status;
    } cases[] = {
        {"a folder others can write in",
         {BRENIX_PROGRAM},
         {},
         "others can write in " + mine +
             " and could\nplant accounts there: take that from them (chmod go-w " + mine +
             ") and start again",
         1},
        // A video driver named that is not there: the window's failure, after which the shell's error
        // report ends the run.
        {"no window",
         {BRENIX_PROGRAM, "--here"},
         {"SDL_VIDEODRIVER=nosuch"},
         "cannot open a window: nosuch not available",
         0},
    };
    fs::create_directory(folders_.Mine());
    fs::permissions(folders_.Mine(), fs::perms(0777));
    fs::copy_file(BRENIX_SHIPPED_FONT, folders_.Work() / "system2.qbf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> set = c.set;
        set.push_back("DISPLAY=" + server_->Display());
        testing::StartedProgram brenix(c.args,
                                       {.folder = folders_.Work(), .environment = folders_.Environment(set)});
        const std::string box = FindBox(brenix);
        ASSERT_FALSE(box.empty()) << "no message box came up; brenix ended: " << brenix.Finish();
        EXPECT_FALSE(brenix.Ended()); // it waits for the box to be closed
        EXPECT_EQ(brenix.Err(), "brenix: " + c.says + "\n");
        server_->RunTool({"xdotool", "windowfocus", "--sync", box});
        server_->RunTool({"xdotool", "key", "--window", box, "Return"});
        const std::optional<testing::RunResult> ended = brenix.Wait(std::chrono::seconds(30));
        ASSERT_TRUE(ended) << "the box was closed, but brenix still runs";
        EXPECT_TRUE(ended->ExitedWith(c.status)) << *ended;
        EXPECT_TRUE(gui::WaitUntil([&] {
            return server_->RunTool({"xdotool", "search", "--name", kTitle}).status != 0;
        }));
    }
    EXPECT_TRUE(FilesIn(folders_.Mine()).empty());
    EXPECT_EQ(FilesIn(folders_.Work()), std::set<std::string>{"system2.qbf"});
}

TEST_F(FromTheMenu, FromATerminalTheRefusalIsOnTheTerminalAlone) {
    fs::create_directory(folders_.Mine());
    fs::permissions(folders_.Mine(), fs::perms(0770));
    testing::StartedProgram brenix = testing::StartedProgram::OnTerminal(
        {BRENIX_PROGRAM},
        {.folder = folders_.Work(), .environment = folders_.Environment({"DISPLAY=" + server_->Display()})});
    std::string shown;
    // What it writes on the terminal, until it has ended by itself: no box waits to be closed.
    ASSERT_TRUE(gui::WaitUntil([&] {
        char buffer[4096];
        pollfd ready{brenix.Terminal(), POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0) {
            const ssize_t got = ::read(brenix.Terminal(), buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, static_cast<size_t>(got));
        }
        return brenix.Ended();
    })) << "brenix did not end; the terminal shows:\n"
        << shown;
    const std::optional<testing::RunResult> ended = brenix.Wait(0ms);
    EXPECT_TRUE(ended && ended->ExitedWith(1));
    EXPECT_NE(shown.find("chmod go-w " + folders_.Mine().string()), std::string::npos) << shown;
    EXPECT_NE(server_->RunTool({"xdotool", "search", "--name", kTitle}).status, 0);
}

// ---- a swap of the folder after the check --------------------------------------------------------

// The Brenix folder's name swapped, again and again, between the user's folder and a link to another
// folder (as another user who can write in the data folder would), while brenix starts many times.
// Every start runs in the user's folder or refuses the link; none runs in the other folder. So that
// each start ends at once and shows where it went, this brenix is a copy without the shipped font
// beside it (an installation that lost its font): in the user's folder, which has no font, it ends
// saying the shipped font is missing; in the other folder, which has a sound font, it would run the
// shell, which without a display says it cannot open a window.
TEST(BrenixFolder, AFolderSwappedForALinkAfterTheCheckNeverMovesTheStart) {
    Folders folders;
    const fs::path bin = folders.Root() / "bin";
    fs::create_directory(bin);
    fs::copy_file(BRENIX_PROGRAM, bin / "brenix");
    const fs::path other = folders.Root() / "other";
    fs::create_directory(other);
    fs::permissions(other, fs::perms(0700));
    fs::copy_file(BRENIX_SHIPPED_FONT, other / "system2.qbf");
    fs::create_directory(folders.Mine());
    fs::permissions(folders.Mine(), fs::perms(0700));
    const fs::path swap = folders.Data() / "swap";
    fs::create_directory_symlink(other, swap);

    std::atomic<bool> stop = false;
    std::atomic<long> swaps = 0;
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, folders.Mine().c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    const std::string inMine = "brenix: the shipped font system2.qbf is in neither " + bin.string() +
                               " nor " + bin.string() + "/../share/brenix: reinstall Brenix\n";
    const std::string refused = "brenix: " + folders.Mine().string() + " is a symbolic link";
    // Where the name turned back into the folder between the open and the look at it, ten times over.
    const std::string changing =
        "brenix: " + folders.Mine().string() + " keeps changing while brenix opens it";
    constexpr int kStarts = 400;
    constexpr int kAtOnce = 8;
    std::atomic<int> ranInMine = 0;
    std::atomic<int> refusedTheLink = 0;
    std::vector<std::string> strays(kAtOnce);
    std::vector<std::thread> starters;
    starters.reserve(kAtOnce);
    for (int i = 0; i < kAtOnce; ++i) {
        starters.emplace_back([&, i] {
            for (int start = i; start < kStarts; start += kAtOnce) {
                const testing::RunResult run =
                    RunBrenix(folders, folders.Environment(), (bin / "brenix").string());
                if (run.ExitedWith(1) && run.err == inMine) {
                    ++ranInMine;
                } else if (run.ExitedWith(1) &&
                           (run.err.starts_with(refused) || run.err.starts_with(changing))) {
                    ++refusedTheLink;
                } else if (strays[static_cast<size_t>(i)].empty()) {
                    strays[static_cast<size_t>(i)] = testing::Describe(run);
                }
            }
        });
    }
    for (std::thread& starter : starters)
        starter.join();
    stop = true;
    swapper.join();

    for (const std::string& stray : strays)
        EXPECT_EQ(stray, "") << "a start that neither ran in the user's folder nor refused the link";
    EXPECT_EQ(ranInMine + refusedTheLink, kStarts);
    EXPECT_GT(swaps, 0);
    // The user's folder, wherever the last swap left it, holds nothing: no start got as far as a font.
    const fs::path user = fs::is_symlink(folders.Mine()) ? swap : folders.Mine();
    EXPECT_TRUE(FilesIn(user).empty());
    EXPECT_EQ(FilesIn(other), std::set<std::string>{"system2.qbf"});
    EXPECT_EQ(ReadFile(other / "system2.qbf"), ReadFile(BRENIX_SHIPPED_FONT));
    std::cout << "of " << kStarts << " starts while the name was swapped " << swaps << " times, " << ranInMine
              << " ran in the user's folder and " << refusedTheLink << " refused the link\n";
}

} // namespace
} // namespace brenix::launch
