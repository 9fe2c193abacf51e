// Storing an account where accounts.dat cannot be written: a full disk, a limit on file sizes, a folder
// the user may not write and a read-only file system. The login's first start must say why on the login
// window and on standard error and ask again; the hash upgrade after a login must say so and let the
// login go on; brenix-passwd must say so with status 1. None may leave a file, whole or half written,
// behind, nor change one that was there.
//
// The full disk and the read-only file system are small tmpfs mounts, made in a mount namespace of the
// test's own so that nothing outlives it; where mounting is not allowed those tests are skipped.
#include <sodium.h>

#include <cstring>
#include <gtest/gtest.h>
#include <iostream>

#include "faults/fault_support.h"
#include "support/file_size_limit.h"

namespace brenix::faults {
namespace {

// The screen's text goes to a file beside the script at the key wait after the try: the login asking
// for the name again. The first start asks for the password twice.
std::string Script(const Folder& folder) {
    return "type owner\nkey Enter\ntype secret pw\nkey Enter\ntype secret pw\nkey Enter\ntext " +
           (folder.Io() / "screen.txt").string() + "\n";
}

// Row `row` (1-based) of the entry field: its 42 cells from column 20.
std::string FieldRow(const std::vector<std::string>& screen, size_t row) {
    return row <= screen.size() ? screen[row - 1].substr(19, 42) : std::string();
}

std::string Padded(std::string text) {
    text.resize(42, ' ');
    return text;
}

struct Refusal {
    std::string failure; // the failed call in the system's words, as standard error names it
    std::string notice;  // what row 15 says of it
    bool lockFileMade;   // the folder takes new files: the lock file of the changes (empty) is left
    bool screenWritable = true;
};

// First start in `folder` and then brenix-passwd, both under `inChild`: each must refuse clearly and
// leave no account file, whole or half written. Under a limit on file sizes the screen's text cannot be
// written either: that it was tried shows that the login asked again.
void ExpectEnrolmentRefused(const Folder& folder, const std::function<void()>& inChild,
                            const Refusal& refusal) {
    std::set<std::string> before = FilesIn(folder.Work());
    const std::string font = ReadFile(folder.Work() / "system2.qbf");
    WriteFile(folder.Io() / "script.txt", Script(folder));
    // A child that gave up root writes the screen's text there too.
    fs::permissions(folder.Io(), fs::perms::all);

    const testing::RunResult login =
        testing::RunProgram({BRENIX_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()},
                            {.folder = folder.Work(), .inChild = inChild});
    const std::string note = "brenix-replay: " + refusal.failure + "; the owner's account was not stored\n";
    if (refusal.screenWritable) {
        // The login asks for the name again, and the script runs out there.
        EXPECT_EQ(login.status, 3) << login;
        EXPECT_EQ(login.err, note + "brenix-replay: the script ran out while the program waited for a key\n");
        const std::string shown = ReadFile(folder.Io() / "screen.txt");
        const std::vector<std::string> screen = Lines(shown);
        ASSERT_EQ(screen.size(), 30u) << "the text line did not run at the next key wait:\n" << shown;
        EXPECT_EQ(FieldRow(screen, 12), Padded("Login Name ? ")) << shown;
        EXPECT_EQ(FieldRow(screen, 13), Padded("First start: the name and password typed")) << shown;
        EXPECT_EQ(FieldRow(screen, 14), Padded("now become the owner's account.")) << shown;
        EXPECT_EQ(FieldRow(screen, 15), Padded(refusal.notice)) << shown;
        EXPECT_EQ(shown.find("in module BRENIX"), std::string::npos) << "the run-time error report:\n"
                                                                     << shown;
    } else {
        EXPECT_EQ(login.status, 4) << login;
        EXPECT_EQ(login.err, note + "brenix-replay: line 7: cannot write " +
                                 (folder.Io() / "screen.txt").string() + ": " + std::strerror(EFBIG) + "\n");
    }
    if (refusal.lockFileMade) {
        before.insert("accounts.dat.lock");
        EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat.lock"), "");
    }
    EXPECT_EQ(FilesIn(folder.Work()), before) << "the failed enrolment left a file behind";

    const testing::RunResult passwd =
        testing::RunProgram({BRENIX_PASSWD_PROGRAM, "owner"},
                            {.folder = folder.Work(), .input = "secret pw\n", .inChild = inChild});
    EXPECT_EQ(passwd.status, 1) << passwd;
    EXPECT_EQ(passwd.out, "");
    EXPECT_EQ(passwd.err, "brenix-passwd: " + refusal.failure + "; nothing was changed\n");
    EXPECT_EQ(FilesIn(folder.Work()), before) << "the failed change left a file behind";
    EXPECT_EQ(ReadFile(folder.Work() / "system2.qbf"), font);
}

TEST(EnrolFaults, AFullDiskIsSaidOnTheLoginWindowAndLeavesNothing) {
    Folder folder("full-disk");
    const TinyDisk disk(folder.Work());
    if (!disk.Problem().empty()) GTEST_SKIP() << "no small disk to fill: " << disk.Problem();
    PutFont(folder.Work());
    disk.Fill();
    ExpectEnrolmentRefused(folder, {},
                           {.failure = std::string("cannot write accounts.dat: ") + std::strerror(ENOSPC),
                            .notice = "No space left on device. Nothing stored.",
                            .lockFileMade = true});
}

TEST(EnrolFaults, AFileSizeLimitCuttingTheWriteIsSaidAndLeavesNothing) {
    Folder folder("size-limit");
    PutFont(folder.Work());
    // 40 bytes: the account line (well over 90) is cut in the middle of its write.
    const auto limitFileSizes = [] {
        if (!testing::LimitFileSizes(40)) ChildFails("cannot limit file sizes\n");
    };
    ExpectEnrolmentRefused(folder, limitFileSizes,
                           {.failure = std::string("cannot write accounts.dat: ") + std::strerror(EFBIG),
                            .notice = "File too large. Nothing stored.",
                            .lockFileMade = true,
                            .screenWritable = false});
}

TEST(EnrolFaults, AFolderTheUserMayNotWriteIsSaidOnTheLoginWindowAndLeavesNothing) {
    Folder folder("read-only");
    PutFont(folder.Work());
    fs::permissions(folder.Work(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    // Permissions do not bind root, so a child running as root becomes nobody first.
    ExpectEnrolmentRefused(
        folder, AsUnprivilegedUser,
        {.failure = std::string("cannot make the lock file accounts.dat.lock: ") + std::strerror(EACCES),
         .notice = "Permission denied. Nothing stored.",
         .lockFileMade = false});
}

TEST(EnrolFaults, AReadOnlyFileSystemIsSaidOnTheLoginWindowAndLeavesNothing) {
    Folder folder("read-only-fs");
    const TinyDisk disk(folder.Work());
    if (!disk.Problem().empty()) GTEST_SKIP() << "no file system to make read-only: " << disk.Problem();
    PutFont(folder.Work());
    ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
    ExpectEnrolmentRefused(
        folder, {},
        {.failure = std::string("cannot make the lock file accounts.dat.lock: ") + std::strerror(EROFS),
         .notice = "Read-only file system. Nothing stored.",
         .lockFileMade = false});
}

// A hash at a cost below today's, which the next login replaces.
std::string WeakHash(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 ||
        crypto_pwhash_str(out, password.data(), password.size(), 1, size_t{8} * 1024) != 0)
        return "";
    return out;
}

// Changes of an existing accounts.dat on a disk that takes nothing more: the file stays byte for byte.
TEST(EnrolFaults, ChangesOfAnExistingFileThatCannotBeWrittenLeaveItByteForByte) {
    const std::string weak = WeakHash("old pw");
    ASSERT_FALSE(weak.empty());
    const std::string accounts = "owner:" + weak + "\nzed:" + weak + "\r\n";
    const struct {
        const char* what;
        bool readOnly;
        std::string failure;
    } disks[] = {
        {"a full disk", false, std::string("cannot write accounts.dat: ") + std::strerror(ENOSPC)},
        {"a read-only file system", true,
         std::string("cannot make the lock file accounts.dat.lock: ") + std::strerror(EROFS)},
    };
    for (const auto& disk : disks) {
        SCOPED_TRACE(disk.what);
        Folder folder("full-change");
        const TinyDisk tiny(folder.Work());
        if (!tiny.Problem().empty()) GTEST_SKIP() << "no small disk to fill: " << tiny.Problem();
        PutFont(folder.Work());
        WriteFile(folder.Work() / "accounts.dat", accounts);
        fs::permissions(folder.Work() / "accounts.dat", fs::perms::owner_read | fs::perms::owner_write);
        std::set<std::string> before = FilesIn(folder.Work());
        if (disk.readOnly) {
            ASSERT_TRUE(tiny.MakeReadOnly()) << std::strerror(errno);
        } else {
            tiny.Fill();
            before.insert({"filler", "accounts.dat.lock"});
        }

        // brenix-passwd adds an account and changes a password.
        for (const char* name : {"bob", "owner"}) {
            SCOPED_TRACE(name);
            const testing::RunResult passwd = testing::RunProgram(
                {BRENIX_PASSWD_PROGRAM, name}, {.folder = folder.Work(), .input = "new pw\n"});
            EXPECT_EQ(passwd.status, 1) << passwd;
            EXPECT_EQ(passwd.out, "");
            EXPECT_EQ(passwd.err, "brenix-passwd: " + disk.failure + "; nothing was changed\n");
            EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat"), accounts);
            EXPECT_EQ(FilesIn(folder.Work()), before);
        }

        // A login whose hash needs an upgrade goes on to the desktop ("GO!" ends the run there).
        WriteFile(folder.Io() / "login.txt", "type owner\nkey Enter\ntype old pw\nkey Enter\n"
                                             "mouse 225 360 left\nmouse 320 240\nmouse 40 467 left\n");
        const testing::RunResult login = testing::RunProgram(
            {BRENIX_REPLAY_PROGRAM, (folder.Io() / "login.txt").string()}, {.folder = folder.Work()});
        EXPECT_EQ(login.status, 0) << login;
        EXPECT_EQ(login.err, "brenix-replay: " + disk.failure +
                                 "; the password's hash stays at its old cost until a later login\n");
        EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat"), accounts);
        EXPECT_EQ(FilesIn(folder.Work()), before);

        // With room again, the next login brings the hash up to date.
        if (!disk.readOnly) {
            fs::remove(folder.Work() / "filler");
            const testing::RunResult again = testing::RunProgram(
                {BRENIX_REPLAY_PROGRAM, (folder.Io() / "login.txt").string()}, {.folder = folder.Work()});
            EXPECT_EQ(again.status, 0) << again;
            EXPECT_EQ(again.err, "");
            const std::vector<std::string> lines = Lines(ReadFile(folder.Work() / "accounts.dat"));
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_TRUE(lines[0].starts_with("owner:$argon2id$v=19$m=65536,t=2,p=1$")) << lines[0];
            EXPECT_EQ(lines[1], "zed:" + weak + "\r");
        }
    }
}

} // namespace
} // namespace brenix::faults
