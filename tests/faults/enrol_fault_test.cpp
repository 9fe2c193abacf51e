// Enrolment on a folder that cannot take the new accounts.dat: a full disk, a limit on file sizes, a
// folder the user may not write and a read-only file system. The login's first start and brenix-passwd
// must both say so clearly and leave no file, whole or half written, behind.
//
// The full disk and the read-only file system are small tmpfs mounts, made in a mount namespace of the
// test's own so that nothing outlives it; where mounting is not allowed those tests are skipped.
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>

#include "faults/fault_support.h"
#include "support/file_size_limit.h"

namespace brenix::faults {
namespace {

// The screen's text goes to a file beside the script, at the key wait of the error report. The first
// start asks for the password twice.
std::string Script(const Folder& folder) {
    return "type owner\nkey Enter\ntype secret pw\nkey Enter\ntype secret pw\nkey Enter\ntext " +
           (folder.Io() / "screen.txt").string() + "\nkey Enter\n";
}

// First start in `folder` and then brenix-passwd, both under `inChild`: each must refuse clearly and
// leave no account file, whole or half written. `report` is the run-time error the login shows,
// `refusal` what brenix-passwd says. Where the folder takes new files, the lock file of the changes
// (empty) is the one file they leave. Under a limit on file sizes the screen's text cannot be written
// either: that it was tried shows that the program waited for the report's key.
void ExpectEnrolmentRefused(const Folder& folder, const std::function<void()>& inChild,
                            const std::string& report, const std::string& refusal, bool lockFileMade,
                            bool screenWritable = true) {
    std::set<std::string> before = FilesIn(folder.Work());
    const std::string font = ReadFile(folder.Work() / "system2.qbf");
    WriteFile(folder.Io() / "script.txt", Script(folder));
    // A child that gave up root writes the screen's text there too.
    fs::permissions(folder.Io(), fs::perms::all);

    const testing::RunResult login =
        testing::RunProgram({BRENIX_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()},
                            {.folder = folder.Work(), .inChild = inChild});
    if (screenWritable) {
        // The report waits for a key and the program then ends as every run does.
        EXPECT_EQ(login.status, 0) << login;
        EXPECT_EQ(login.err, "");
        const std::string shown = ReadFile(folder.Io() / "screen.txt");
        const std::vector<std::string> screen = Lines(shown);
        ASSERT_EQ(screen.size(), 30u) << "the text line did not run at the report's key wait:\n" << shown;
        int reportRow = 0;
        int keyRow = 0;
        for (size_t i = 0; i < screen.size(); ++i) {
            if (screen[i].starts_with(report + " in module BRENIX   at address "))
                reportRow = static_cast<int>(i) + 1;
            if (screen[i].starts_with("Hit any key to return to system")) keyRow = static_cast<int>(i) + 1;
        }
        EXPECT_GT(reportRow, 15) << "no \"" << report << "\" report below the login's lines:\n" << shown;
        EXPECT_GT(keyRow, reportRow) << shown;
    } else {
        EXPECT_EQ(login.status, 4) << login;
        EXPECT_EQ(login.err, "brenix-replay: line 7: cannot write " + (folder.Io() / "screen.txt").string() +
                                 ": " + std::strerror(EFBIG) + "\n");
    }
    if (lockFileMade) {
        before.insert("accounts.dat.lock");
        EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat.lock"), "");
    }
    EXPECT_EQ(FilesIn(folder.Work()), before) << "the failed enrolment left a file behind";

    const testing::RunResult passwd =
        testing::RunProgram({BRENIX_PASSWD_PROGRAM, "owner"},
                            {.folder = folder.Work(), .input = "secret pw\n", .inChild = inChild});
    EXPECT_EQ(passwd.status, 1) << passwd;
    EXPECT_EQ(passwd.out, "");
    EXPECT_EQ(passwd.err, "brenix-passwd: " + refusal + "; nothing was changed\n");
    EXPECT_EQ(FilesIn(folder.Work()), before) << "the failed change left a file behind";
    EXPECT_EQ(ReadFile(folder.Work() / "system2.qbf"), font);
}

TEST(EnrolFaults, AFullDiskGivesPathFileAccessErrorAndLeavesNothing) {
    Folder folder("full-disk");
    const TinyDisk disk(folder.Work());
    if (!disk.Problem().empty()) GTEST_SKIP() << "no small disk to fill: " << disk.Problem();
    PutFont(folder.Work());
    disk.Fill();
    ExpectEnrolmentRefused(folder, {}, "Path/File access error",
                           std::string("cannot write accounts.dat: ") + std::strerror(ENOSPC), true);
}

TEST(EnrolFaults, AFileSizeLimitCuttingTheWriteGivesPathFileAccessErrorAndLeavesNothing) {
    Folder folder("size-limit");
    PutFont(folder.Work());
    // 40 bytes: the account line (well over 90) is cut in the middle of its write.
    const auto limitFileSizes = [] {
        if (!testing::LimitFileSizes(40)) ChildFails("cannot limit file sizes\n");
    };
    ExpectEnrolmentRefused(folder, limitFileSizes, "Path/File access error",
                           std::string("cannot write accounts.dat: ") + std::strerror(EFBIG), true, false);
}

TEST(EnrolFaults, AFolderTheUserMayNotWriteGivesPermissionDeniedAndLeavesNothing) {
    Folder folder("read-only");
    PutFont(folder.Work());
    fs::permissions(folder.Work(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    // Permissions do not bind root, so a child running as root becomes nobody first.
    ExpectEnrolmentRefused(
        folder, AsUnprivilegedUser, "Permission denied",
        std::string("cannot make the lock file accounts.dat.lock: ") + std::strerror(EACCES), false);
}

TEST(EnrolFaults, AReadOnlyFileSystemGivesPathFileAccessErrorAndLeavesNothing) {
    Folder folder("read-only-fs");
    const TinyDisk disk(folder.Work());
    if (!disk.Problem().empty()) GTEST_SKIP() << "no file system to make read-only: " << disk.Problem();
    PutFont(folder.Work());
    ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
    ExpectEnrolmentRefused(
        folder, {}, "Path/File access error",
        std::string("cannot make the lock file accounts.dat.lock: ") + std::strerror(EROFS), false);
}

} // namespace
} // namespace brenix::faults
