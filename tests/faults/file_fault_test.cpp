// Files that are not what the programs expect: a huge "accounts.dat" under a limit on address space,
// a pipe or a link to nothing in the place of "system2.qbf", and targets of snap that are no regular
// file or cannot take the picture or the film, and an upgrade of a login's hash that cannot be written.
// Nothing may hang or abort, and every target stays as it was.
//
// The limits on address space run a brenix-replay built without sanitizers beside the test build
// (BRENIX_PLAIN_REPLAY_PROGRAM): the sanitizers reserve far more address space than any limit allows.
#include <signal.h>
#include <sodium.h>

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/sysmacros.h>

#include "accounts/account_file.h"
#include "faults/fault_support.h"
#include "support/file_size_limit.h"

namespace brenix::faults {
namespace {

using Clock = std::chrono::steady_clock;

// A hang shows as the guard's SIGALRM, which a program started with exec keeps.
constexpr unsigned kHangGuardSeconds = 30;

// The rows of the screen as the script's text line wrote them.
std::vector<std::string> Screen(const Folder& folder) {
    return Lines(ReadFile(folder.Io() / "screen.txt"));
}

bool Shows(const std::vector<std::string>& screen, const std::string& start) {
    for (const std::string& row : screen) {
        if (row.find(start) != std::string::npos) return true;
    }
    return false;
}

TEST(FileFaults, AHugeAccountsFileUnderALimitOnMemoryGivesTheLoginOrAReportNeverAnAbort) {
    ASSERT_TRUE(fs::exists(BRENIX_PLAIN_REPLAY_PROGRAM)) << BRENIX_PLAIN_REPLAY_PROGRAM;
    Folder folder("huge-accounts");
    PutFont(folder.Work());
    ASSERT_TRUE(StartHashing());
    const Result<std::string> made = MakePasswordHash("the pw");
    ASSERT_TRUE(made) << made.error().message;
    const std::string& hash = *made;
    // 1 GiB of nothing (a sparse file: one line far longer than any account line), then the account.
    constexpr off_t kHuge = off_t{1} << 30;
    const std::string tail = "\nowner:" + hash + "\n";
    {
        const int fd = ::open((folder.Work() / "accounts.dat").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kHuge), 0);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kHuge), static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    WriteFile(folder.Io() / "script.txt", "type owner\nkey Enter\ntype the pw\nkey Enter\ntext " +
                                              (folder.Io() / "screen.txt").string() +
                                              "\nmouse 385 360 left\n"
                                              // at the key wait of a report instead
                                              "key Enter\n");
    const struct {
        const char* what;
        rlim_t bytes;
    } limits[] = {{"1.5 GiB", rlim_t{3} << 29}, {"256 MiB", rlim_t{256} << 20}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.what);
        fs::remove(folder.Io() / "screen.txt");
        const auto start = Clock::now();
        const rlim_t bytes = limit.bytes;
        const testing::RunResult run =
            testing::RunProgram({BRENIX_PLAIN_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()},
                                {.folder = folder.Work(), .inChild = [bytes] {
                                     const rlimit space{bytes, bytes};
                                     if (::setrlimit(RLIMIT_AS, &space) != 0)
                                         ChildFails("cannot limit the address space\n");
                                     ::alarm(kHangGuardSeconds);
                                 }});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(run.signal, 0) << "ended by a signal: " << run.err;
        EXPECT_EQ(run.status, 0) << run;
        const std::vector<std::string> screen = Screen(folder);
        const bool accepted = Shows(screen, "Password Accepted... Click ok to continue.");
        const bool report = Shows(screen, "Out of memory in module BRENIX   at address ");
        EXPECT_TRUE(accepted || report) << ReadFile(folder.Io() / "screen.txt");
        std::cout << "under " << limit.what
                  << " of address space: " << (accepted ? "the login as usual" : "the Out of memory report")
                  << " after " << seconds << " s\n";
    }
    EXPECT_EQ(fs::file_size(folder.Work() / "accounts.dat"), static_cast<uintmax_t>(kHuge) + tail.size());
}

TEST(FileFaults, APipeInThePlaceOfTheFontFileIsReportedAtOnceForAUser) {
    // A user who may only read the pipe, only write it, or both: none may wait for the other end.
    const struct {
        const char* what;
        mode_t mode;
    } pipes[] = {{"read and write", 0666}, {"read only", 0444}, {"write only", 0222}};
    for (const auto& pipe : pipes) {
        SCOPED_TRACE(pipe.what);
        Folder folder("font-pipe");
        const fs::path font = folder.Work() / "system2.qbf";
        ASSERT_EQ(::mkfifo(font.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(font.c_str(), pipe.mode), 0);
        fs::permissions(folder.Io(), fs::perms::all);
        WriteFile(folder.Io() / "script.txt",
                  "text " + (folder.Io() / "screen.txt").string() + "\nkey Enter\n");
        const auto start = Clock::now();
        const testing::RunResult run =
            testing::RunProgram({BRENIX_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()},
                                {.folder = folder.Work(), .inChild = [] {
                                     AsUnprivilegedUser();
                                     ::alarm(kHangGuardSeconds);
                                 }});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(run.signal, 0) << "the program hung on the pipe";
        EXPECT_EQ(run.status, 0) << run;
        EXPECT_TRUE(Shows(Screen(folder), "Path/File access error in module BRENIX   at address "))
            << ReadFile(folder.Io() / "screen.txt");
        EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"system2.qbf"});
        std::cout << "a pipe the user may " << pipe.what << ": the report after " << seconds << " s\n";
    }
}

TEST(FileFaults, ALinkToNothingInThePlaceOfTheFontFileIsReportedAndMakesNoFile) {
    Folder folder("font-link");
    fs::create_symlink("made-through-the-link", folder.Work() / "system2.qbf");
    WriteFile(folder.Io() / "script.txt", "text " + (folder.Io() / "screen.txt").string() + "\nkey Enter\n");
    const testing::RunResult run = testing::RunProgram(
        {BRENIX_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()}, {.folder = folder.Work()});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_TRUE(Shows(Screen(folder), "Path/File access error in module BRENIX   at address "))
        << ReadFile(folder.Io() / "screen.txt");
    EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"system2.qbf"});
    EXPECT_TRUE(fs::is_symlink(folder.Work() / "system2.qbf"));
}

// Runs a script that snaps to `target` (in `folder`'s Io folder unless absolute) under `inChild`.
testing::RunResult Snap(const Folder& folder, const fs::path& target,
                        const std::function<void()>& inChild = {}) {
    PutFont(folder.Work());
    WriteFile(folder.Io() / "script.txt", "snap " + target.string() + "\n");
    return testing::RunProgram({BRENIX_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()},
                               {.folder = folder.Work(), .inChild = inChild});
}

TEST(FileFaults, SnapLeavesATargetThatIsNoRegularFileAsItWas) {
    Folder folder("snap-targets");
    const fs::path out = folder.Root() / "out";
    fs::create_directory(out);
    WriteFile(out / "real.png", "old");
    fs::create_symlink("real.png", out / "link.png");
    ASSERT_EQ(::mkfifo((out / "pipe.png").c_str(), 0644), 0);
    fs::create_directory(out / "folder.png");
    // A device node of the test's own (mknod needs root); never one under /dev.
    const bool device = ::mknod((out / "device.png").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    if (!device) std::cout << "no device node (" << std::strerror(errno) << "): that case is skipped\n";
    const std::set<std::string> before = FilesIn(out);

    const struct {
        const char* name;
        const char* kind;
    } cases[] = {{"link.png", "a symbolic link"},
                 {"pipe.png", "a pipe"},
                 {"folder.png", "a folder"},
                 {"device.png", "a device"}};
    for (const auto& c : cases) {
        if (std::string_view(c.name) == "device.png" && !device) continue;
        SCOPED_TRACE(c.name);
        const fs::path target = out / c.name;
        const testing::RunResult run = Snap(folder, target, [] { ::alarm(kHangGuardSeconds); });
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 4) << run;
        EXPECT_EQ(run.err, "brenix-replay: line 1: cannot write " + target.string() + ": " + target.string() +
                               " is not a regular file (" + c.kind + "), so it is left alone\n");
        fs::remove(folder.Work() / "system2.qbf");
    }
    EXPECT_EQ(FilesIn(out), before);
    EXPECT_EQ(ReadFile(out / "real.png"), "old");
    EXPECT_EQ(fs::read_symlink(out / "link.png"), "real.png");
    EXPECT_TRUE(fs::is_fifo(out / "pipe.png"));
    EXPECT_TRUE(fs::is_empty(out / "folder.png"));
}

// The road from a first start to "GO!", filmed into `target` under `inChild`.
testing::RunResult Film(const Folder& folder, const fs::path& target, const std::function<void()>& inChild) {
    PutFont(folder.Work());
    WriteFile(folder.Io() / "script.txt",
              "type owner\nkey Enter\ntype the pw\nkey Enter\ntype the pw\nkey Enter\n"
              "mouse 225 360 left\nmouse 320 240\nmouse 40 467 left\n");
    return testing::RunProgram(
        {BRENIX_REPLAY_PROGRAM, "--movie", target.string(), (folder.Io() / "script.txt").string()},
        {.folder = folder.Work(), .inChild = inChild});
}

// 1 KiB: the login window's picture (some 2.5 KB) and the film (some 10 KB) are cut short; the new
// accounts.dat (some 100 bytes) is not.
void LimitFileSizesToOneKib() {
    if (!testing::LimitFileSizes(1024)) ChildFails("cannot limit file sizes\n");
}

TEST(FileFaults, APictureOrFilmThatCannotBeWrittenWholeLeavesTheOldFileAndNothingElse) {
    // A full disk, and a limit on file sizes that cuts the file short: each the write error it is,
    // never the end of the program by a signal.
    Folder folder("snap-full");
    const fs::path disk = folder.Root() / "disk";
    const fs::path out = folder.Root() / "out";
    fs::create_directory(disk);
    fs::create_directory(out);
    const TinyDisk tiny(disk);
    if (!tiny.Problem().empty())
        std::cout << "no small disk to fill (" << tiny.Problem() << "): those cases are skipped\n";
    const struct {
        const char* what;
        bool film;
        fs::path target;
        std::function<void()> inChild;
        int errnum;
    } cases[] = {
        {"snap on a full disk", false, disk / "frame.png", {}, ENOSPC},
        {"--movie on a full disk", true, disk / "road.gif", {}, ENOSPC},
        {"snap under a limit on file sizes", false, out / "frame.png", LimitFileSizesToOneKib, EFBIG},
        {"--movie under a limit on file sizes", true, out / "road.gif", LimitFileSizesToOneKib, EFBIG},
    };
    for (const auto& c : cases) {
        if (c.errnum == ENOSPC && !tiny.Problem().empty()) continue;
        SCOPED_TRACE(c.what);
        for (const std::string& left : FilesIn(folder.Work()))
            fs::remove(folder.Work() / left);
        fs::remove(disk / "filler"); // room for the old file
        const std::string old = std::string("old picture") + '\0' + "\x89PNG, byte for byte";
        WriteFile(c.target, old);
        if (c.errnum == ENOSPC) tiny.Fill();
        const std::set<std::string> before = FilesIn(c.target.parent_path());
        const testing::RunResult run =
            c.film ? Film(folder, c.target, c.inChild) : Snap(folder, c.target, c.inChild);
        EXPECT_EQ(run.signal, 0) << "ended by " << ::strsignal(run.signal) << ": " << run.err;
        EXPECT_EQ(run.status, 4) << run;
        EXPECT_EQ(run.err, "brenix-replay: " + std::string(c.film ? "" : "line 1: ") + "cannot write " +
                               c.target.string() + ": " + std::strerror(c.errnum) + "\n");
        EXPECT_EQ(ReadFile(c.target), old);
        EXPECT_EQ(FilesIn(c.target.parent_path()), before) << "a temporary file was left behind";
    }
}

TEST(FileFaults, ALoginWhoseHashUpgradeCannotBeWrittenGoesOnAndKeepsTheFile) {
    // Today's hash makes the owner's line some 100 bytes; the family's other accounts take the file past
    // the limit, so the rewrite that upgrades the owner's weak hash is cut short, while the screen's text
    // (some 200 bytes) still fits.
    ASSERT_TRUE(StartHashing());
    char weak[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(weak, "the pw", 6, 1, size_t{8} * 1024), 0);
    std::string accounts = "owner:" + std::string(weak) + "\n";
    for (int member = 1; accounts.size() <= 2048; ++member)
        accounts += "member" + std::to_string(member) + ":" + weak + "\n";
    Folder folder("upgrade-limit");
    PutFont(folder.Work());
    WriteFile(folder.Work() / "accounts.dat", accounts);
    const fs::path screen = folder.Io() / "desktop.txt";
    WriteFile(folder.Io() / "script.txt",
              "type owner\nkey Enter\ntype the pw\nkey Enter\nmouse 225 360 left\n"
              "mouse 320 240\ntext " +
                  screen.string() + "\nmouse 40 467 left\n");
    const testing::RunResult run =
        testing::RunProgram({BRENIX_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()},
                            {.folder = folder.Work(), .inChild = LimitFileSizesToOneKib});
    EXPECT_EQ(run.signal, 0) << "ended by " << ::strsignal(run.signal) << ": " << run.err;
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "brenix-replay: cannot write accounts.dat: " + std::string(std::strerror(EFBIG)) +
                           "; the password's hash stays at its old cost until a later login\n");
    EXPECT_TRUE(Shows(Lines(ReadFile(screen)), "MOUSE STATUS= 320            240"))
        << "the desktop never showed:\n"
        << ReadFile(screen);
    EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat"), accounts);
    EXPECT_EQ(FilesIn(folder.Work()),
              (std::set<std::string>{"accounts.dat", "accounts.dat.lock", "system2.qbf"}))
        << "a temporary file was left behind";
}

} // namespace
} // namespace brenix::faults
