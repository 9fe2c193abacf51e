// Brenix as a user gets it: installed with cmake --install into a fresh prefix, brenix started as
// the desktop entry and a terminal start it, with a home of its own and nothing else in its environment but
// PATH and DISPLAY; the desktop entry, the icons and the manual pages as a desktop and man read them.
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gui/x_session.h"
#include "support/files.h"
#include "support/png_file.h"
#include "support/run_program.h"

namespace brenix::install {
namespace {

namespace fs = std::filesystem;
using gui::Clock;
using gui::kDeadline;
using testing::FilesIn;
using testing::ReadFile;
using namespace std::chrono_literals;

// At least these; a program added to the install rules is checked as well.
const std::vector<std::string> kPrograms = {"brenix", "brenix-record", "brenix-replay", "brenix-passwd",
                                            "mkqbf"};
const std::vector<int> kIconSizes = {16, 32, 48, 64, 128, 256};

// Runs a program to its end with exactly `env`, in `folder`.
testing::RunResult RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            const fs::path& folder) {
    return testing::RunProgram(args, {.folder = folder, .environment = env, .timeLimit = 120s});
}

const std::vector<std::string> kPlainPath = {"PATH=/usr/bin:/bin"};

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A fresh prefix with Brenix installed in it, and a folder for the rest of the test.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::RunResult install = RunToEnd(
            {BRENIX_CMAKE, "--install", BRENIX_BUILD_DIR, "--prefix", Prefix()}, kPlainPath, folder_.Io());
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    }
    fs::path Prefix() const { return folder_.Work() / "prefix"; }
    fs::path Bin(const std::string& program) const { return Prefix() / "bin" / program; }

    testing::TempFolder folder_{"brenix-install"};
};

TEST_F(Installed, EveryFileWhereUsersAndDesktopsLookForIt) {
    const std::set<std::string> programs = FilesIn(Prefix() / "bin");
    for (const std::string& program : kPrograms)
        EXPECT_TRUE(programs.contains(program)) << program;
    std::set<std::string> pages;
    for (const std::string& program : programs) {
        EXPECT_EQ(ModeOf(Bin(program)) & 0111, 0111u) << program;
        pages.insert(program + ".1");
    }
    // Every program has its page, and every page its program.
    EXPECT_EQ(FilesIn(Prefix() / "share/man/man1"), pages);
    EXPECT_EQ(ReadFile(Prefix() / "share/brenix/system2.qbf"), ReadFile(BRENIX_SHIPPED_FONT));
    EXPECT_EQ(FilesIn(Prefix() / "share/doc/brenix"), (std::set<std::string>{"LICENSE", "README.md"}));

    const fs::path entry = Prefix() / "share/applications/brenix.desktop";
    const std::vector<std::string> lines = testing::Lines(ReadFile(entry));
    for (const std::string line : {"Exec=brenix", "Terminal=false", "Icon=brenix"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    const testing::RunResult validate = RunToEnd({"desktop-file-validate", entry}, kPlainPath, folder_.Io());
    EXPECT_EQ(validate.status, 0) << "desktop-file-validate (desktop-file-utils) failed or is missing";
    EXPECT_EQ(validate.out + validate.err, "");

    // The login window, cut out and centred on a transparent square, at each size.
    for (const int size : kIconSizes) {
        SCOPED_TRACE(size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::optional<testing::Picture> icon =
            testing::ReadPng(Prefix() / "share/icons/hicolor" / name / "apps/brenix.png");
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->height, size);
        const auto at = [&](int x256, int y256) { return icon->Rgba(x256 * size / 256, y256 * size / 256); };
        using Rgba = std::array<uint8_t, 4>;
        EXPECT_EQ(at(0, 0), (Rgba{0, 0, 0, 0}));             // above the window
        EXPECT_EQ(at(128, 246), (Rgba{0, 0, 0, 0}));         // below it
        EXPECT_EQ(at(128, 160), (Rgba{170, 170, 170, 255})); // its light-grey face
        if (size >= 48) {
            // The blue title bar, a few icon pixels high, blended with the window's edge above it.
            const Rgba title = at(200, 50);
            EXPECT_EQ(title[2], 170);
            EXPECT_EQ(title[3], 255);
            EXPECT_LT(title[0] + title[1], 170);
            EXPECT_EQ(at(128, 110), (Rgba{0, 0, 0, 255})); // the black entry box
        }
    }
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
    for (const std::string& program : FilesIn(Prefix() / "bin")) {
        SCOPED_TRACE(program);
        const testing::RunResult man =
            RunToEnd({"man", "-l", "--warnings", Prefix() / "share/man/man1" / (program + ".1")},
                     {"PATH=/usr/bin:/bin", "MANWIDTH=80"}, folder_.Io());
        EXPECT_EQ(man.status, 0) << "man (man-db) failed or is missing";
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find("NAME\n       " + program + " - "), std::string::npos) << man.out;
        EXPECT_NE(man.out.find("SYNOPSIS"), std::string::npos);
    }
}

TEST_F(Installed, HelpAndBadArguments) {
    const testing::RunResult help = RunToEnd({Bin("brenix"), "--help"}, kPlainPath, folder_.Io());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: brenix [--here]\n")) << help.out;
    EXPECT_NE(help.out.find("~/.local/share/brenix"), std::string::npos);
    EXPECT_NE(help.out.find("brenix-passwd NAME"), std::string::npos);
    const testing::RunResult bad = RunToEnd({Bin("brenix"), "--fast"}, kPlainPath, folder_.Io());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("not '--fast'"), std::string::npos) << bad.err;
    // Without a home to make the folder in, it says so and starts nothing.
    const testing::RunResult homeless = RunToEnd({Bin("brenix")}, kPlainPath, folder_.Io());
    EXPECT_EQ(homeless.status, 1);
    EXPECT_EQ(homeless.err, "brenix: neither XDG_DATA_HOME nor HOME names a folder: set HOME to your home "
                            "folder and start again\n");
    EXPECT_TRUE(FilesIn(folder_.Io()).empty());
}

// A folder that is not the user's own, or that others can write, may hold accounts someone else
// planted: brenix says how to mend it and starts nothing.
TEST_F(Installed, RefusesAFolderThatOthersCouldHavePlantedAccountsIn) {
    const fs::path data = folder_.Work() / "data";
    const fs::path mine = data / "brenix";
    const fs::path elsewhere = folder_.Work() / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    };
    const Case cases[] = {
        {"writable by all", [&] { fs::create_directories(mine), fs::permissions(mine, fs::perms(0777)); },
         "chmod go-w"},
        {"writable by its group",
         [&] { fs::create_directories(mine), fs::permissions(mine, fs::perms(0770)); }, "chmod go-w"},
        {"a link to a folder",
         [&] {
             fs::create_directories(elsewhere);
             fs::create_directories(data);
             fs::create_directory_symlink(elsewhere, mine);
         },
         "is a symbolic link"},
        {"another user's", [&] { fs::create_directories(mine), (void)::chown(mine.c_str(), 65534, 65534); },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's" && ::geteuid() != 0)
            continue; // only root can give it away
        std::error_code ignored;
        fs::remove_all(data, ignored);
        fs::remove_all(elsewhere, ignored);
        c.make();
        const testing::RunResult run =
            RunToEnd({Bin("brenix")}, {"PATH=/usr/bin:/bin", "XDG_DATA_HOME=" + data.string()}, folder_.Io());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // Nothing was put there: no font, and brenix never ran.
        EXPECT_TRUE(FilesIn(mine).empty());
    }
    // The user's own folder, readable by others but written by the user alone, is taken.
    std::error_code ignored;
    fs::remove_all(data, ignored);
    fs::create_directories(mine);
    fs::permissions(mine, fs::perms(0755));
    const testing::RunResult taken =
        RunToEnd({Bin("brenix")}, {"PATH=/usr/bin:/bin", "XDG_DATA_HOME=" + data.string()}, folder_.Io());
    EXPECT_EQ(FilesIn(mine), std::set<std::string>{"system2.qbf"}) << taken.err;
}

// ---- in a window ---------------------------------------------------------------------------------

class InstalledInAWindow : public Installed {
protected:
    void SetUp() override {
        Installed::SetUp();
        if (HasFatalFailure()) return;
        server_ = std::make_unique<gui::XServer>(folder_.Io() / "xvfb.log");
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start (xvfb):\n"
                                                 << ReadFile(folder_.Io() / "xvfb.log");
        fs::create_directories(Home());
        fs::create_directories(Elsewhere());
    }
    fs::path Home() const { return folder_.Work() / "home"; }
    // Where brenix is started from: it leaves nothing there.
    fs::path Elsewhere() const { return folder_.Work() / "elsewhere"; }

    // brenix started with a clean environment: PATH, DISPLAY, HOME and what `more` adds.
    std::unique_ptr<gui::WindowedProgram> Start(const fs::path& launcher,
                                                const std::vector<std::string>& more) {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "DISPLAY=" + server_->Display(),
                                        "HOME=" + Home().string()};
        env.insert(env.end(), more.begin(), more.end());
        return std::make_unique<gui::WindowedProgram>(*server_, std::vector<std::string>{launcher}, env,
                                                      Elsewhere());
    }

    std::unique_ptr<gui::XServer> server_;
};

bool LoginPromptShown(const gui::Seen& seen) {
    return seen.Row(12).find("Login Name ? ") != std::string::npos;
}

// Waits for a file to appear.
bool Appears(const fs::path& path) {
    return gui::WaitUntil([&] { return fs::exists(path); });
}

struct LauncherCase {
    const char* name;
    bool installed; // the installed brenix, or the one in the build (make run)
};

void PrintTo(const LauncherCase& launcher, std::ostream* out) {
    *out << launcher.name;
}

class FirstStart : public InstalledInAWindow, public ::testing::WithParamInterface<LauncherCase> {};

TEST_P(FirstStart, MakesTheUsersFolderWithTheFontAndKeepsTheFirstAccountThere) {
    const fs::path launcher = GetParam().installed ? Bin("brenix") : fs::path(BRENIX_PROGRAM);
    const fs::path data = folder_.Work() / "data";
    const fs::path mine = data / "brenix";
    const std::optional<hosts::Frame> reference = gui::ReplayFrame(BRENIX_SHIPPED_FONT, "");
    ASSERT_TRUE(reference);

    auto brenix = Start(launcher, {"XDG_DATA_HOME=" + data.string()});
    ASSERT_TRUE(brenix->FindWindow());
    std::optional<gui::Seen> seen = brenix->WaitFor(LoginPromptShown, "the login prompt");
    ASSERT_TRUE(seen);
    // The login window, labels and all, as the headless host draws it with the shipped font.
    int differences = 0;
    for (int y = 0; y < gui::kHeight; ++y) {
        for (int x = 0; x < gui::kWidth; ++x)
            differences += seen->At(x, y) != (*reference)[static_cast<size_t>(y) * gui::kWidth + x] ? 1 : 0;
    }
    EXPECT_EQ(differences, 0);

    EXPECT_EQ(ModeOf(mine), 0700u);
    EXPECT_EQ(FilesIn(mine), std::set<std::string>{"system2.qbf"});
    EXPECT_EQ(ReadFile(mine / "system2.qbf"), ReadFile(BRENIX_SHIPPED_FONT));

    brenix->Type("owner");
    brenix->Key("Return");
    brenix->Type("correct horse");
    brenix->Key("Return");
    // A first start that asks for the new password once more gets it: a new prompt below the
    // password's row (14), not there at the start, waits for it before the password is accepted.
    const std::vector<std::string> atStart = seen->rows;
    const auto accepted = [](const gui::Seen& s) {
        return std::any_of(s.rows.begin(), s.rows.end(), [](const std::string& row) {
            return row.find("Password Accepted") != std::string::npos;
        });
    };
    const auto askedAgain = [&atStart](const gui::Seen& s) {
        for (size_t row = 14; row < s.rows.size(); ++row) {
            if (s.rows[row] != atStart[row] && s.rows[row].find("? ") != std::string::npos) return true;
        }
        return false;
    };
    seen = brenix->WaitFor([&](const gui::Seen& s) { return accepted(s) || askedAgain(s); },
                           "the password accepted or asked again");
    ASSERT_TRUE(seen);
    if (!accepted(*seen)) {
        brenix->Type("correct horse");
        brenix->Key("Return");
    }
    ASSERT_TRUE(Appears(mine / "accounts.dat"));
    EXPECT_TRUE(brenix->WaitFor(accepted, "the password accepted"));
    // The lock of the changes to accounts.dat stays beside it, empty.
    EXPECT_EQ(FilesIn(mine), (std::set<std::string>{"accounts.dat", "accounts.dat.lock", "system2.qbf"}));
    EXPECT_EQ(ReadFile(mine / "accounts.dat.lock"), "");
    const std::string accounts = ReadFile(mine / "accounts.dat");
    EXPECT_TRUE(accounts.starts_with("owner:$argon2id$")) << accounts;
    EXPECT_EQ(accounts.find("correct horse"), std::string::npos);
    EXPECT_TRUE(FilesIn(Elsewhere()).empty());
    EXPECT_TRUE(FilesIn(Home()).empty());
}

INSTANTIATE_TEST_SUITE_P(Launchers, FirstStart,
                         ::testing::Values(LauncherCase{"Installed", true},
                                           LauncherCase{"InTheBuild", false}),
                         [](const auto& launcher) { return std::string(launcher.param.name); });

// A first start typed in a terminal: no XDG_DATA_HOME, so the folder is ~/.local/share/brenix, made
// under the home that is there; the folder it was typed in stays as it was.
TEST_F(InstalledInAWindow, FromATerminalRunsInTheUsersFolderAndLeavesTheCurrentOneAlone) {
    testing::WriteFile(Elsewhere() / "notes.txt", "mine");
    const std::optional<hosts::Frame> reference = gui::ReplayFrame(BRENIX_SHIPPED_FONT, "");
    ASSERT_TRUE(reference);
    gui::WindowedProgram brenix(
        *server_, {Bin("brenix")},
        {"PATH=/usr/bin:/bin", "DISPLAY=" + server_->Display(), "HOME=" + Home().string()}, Elsewhere(),
        std::nullopt, true);
    ASSERT_TRUE(brenix.FindWindow());
    const std::optional<gui::Seen> seen = brenix.WaitFor(LoginPromptShown, "the login prompt");
    ASSERT_TRUE(seen);
    int differences = 0;
    for (int y = 0; y < gui::kHeight; ++y) {
        for (int x = 0; x < gui::kWidth; ++x)
            differences += seen->At(x, y) != (*reference)[static_cast<size_t>(y) * gui::kWidth + x] ? 1 : 0;
    }
    EXPECT_EQ(differences, 0) << "the login window, labels and all, as the headless host draws it";
    const fs::path mine = Home() / ".local/share/brenix";
    EXPECT_EQ(ModeOf(mine), 0700u);
    EXPECT_EQ(FilesIn(mine), std::set<std::string>{"system2.qbf"});
    EXPECT_EQ(FilesIn(Elsewhere()), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(ReadFile(Elsewhere() / "notes.txt"), "mine");
    EXPECT_EQ(FilesIn(Home()), std::set<std::string>{".local"});
}

TEST_F(InstalledInAWindow, LeavesTheUsersFolderAndASoundFontOfTheirOwnAsTheyAre) {
    // No XDG_DATA_HOME: the folder is ~/.local/share/brenix, made by the user, readable by others,
    // with a font of their own that differs from the shipped one (the last glyph column changed) but
    // is sound.
    const fs::path mine = Home() / ".local/share/brenix";
    fs::create_directories(mine);
    fs::permissions(mine, fs::perms(0755));
    std::string font = ReadFile(BRENIX_SHIPPED_FONT);
    font.back() = static_cast<char>(font.back() ^ 0x55);
    testing::WriteFile(mine / "system2.qbf", font);
    auto brenix = Start(Bin("brenix"), {});
    ASSERT_TRUE(brenix->FindWindow());
    ASSERT_TRUE(brenix->WaitFor(LoginPromptShown, "the login prompt"));
    EXPECT_EQ(ReadFile(mine / "system2.qbf"), font);
    EXPECT_EQ(ModeOf(mine), 0755u);
    EXPECT_EQ(FilesIn(mine), std::set<std::string>{"system2.qbf"});
    EXPECT_EQ(brenix->Err(), "");
}

} // namespace
} // namespace brenix::install
