/*
 * Checks that ReplaceFile and ReplaceFileWith swap a file's contents as a whole or not at all.
 * Each test gets a folder of its own from the fixture, puts something or nothing at `target`,
 * makes the call, and then compares the returned Status, the contents, the mode and the full
 * folder listing. The listing matters as much as the contents, since new contents are first
 * written under a temporary name in the same folder, and a leftover would show up there.
 * ReplaceFileWith hands a writer callback the open descriptor, which lets the tests fail, throw or
 * look around in mid-write.
 */
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/process_setup.h"
#include "support/files.h"

namespace brenix {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::ReadFile;
using testing::WriteFile;

// Uses lstat, so a link would give its own mode and not that of the file it points to. The mask
// drops the file type and keeps the permissions with the set-ID and sticky bits. If lstat fails,
// the test is marked failed but goes on with the zeroed struct, so the result is 0.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class ReplaceFileTest : public ::testing::Test {
protected:
    // Must stay ahead of `dir` and `target`: members are initialised in order of declaration, and
    // each of these is built from the one before.
    testing::TempFolder folder{"brenix-atomic-file"};
    const fs::path dir = folder.Work();
    const std::string target = (dir / "target").string();
};

TEST_F(ReplaceFileTest, ReplacesTheWholeFileAndKeepsTheModeOfAnExistingOne) {
    const struct {
        const char* what;
        bool exists;
        mode_t oldMode;
        mode_t newFileMode;
        mode_t expected;
    } cases[] = {
        {"an existing private file", true, 0600, 0644, 0600},
        {"an existing file open to the group", true, 0640, 0600, 0640},
        {"an existing read-only file", true, 0444, 0644, 0444},
        {"a new file, private", false, 0, 0600, 0600},
        {"a new file, open to all", false, 0, 0644, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the file left by the row before would turn a "new file" row into a
        // replacement. A missing target is no error here.
        fs::remove(target);
        if (c.exists) {
            WriteFile(target, "the old contents, longer than the new");
            // Set by chmod and not at creation, so that the umask cannot change it.
            ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
        }
        // In the three rows with an existing file newFileMode differs from the old mode, so the
        // result tells which one won: 0600 on disk with 0644 asked for must stay 0600.
        const Status done = ReplaceFile(target, "new", {.newFileMode = c.newFileMode});
        ASSERT_TRUE(done.ok()) << done.error().message;
        EXPECT_EQ(ReadFile(target), "new");
        EXPECT_EQ(ModeOf(target), c.expected);
        EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"target"})) << "no temporary file is left";
    }
}

TEST_F(ReplaceFileTest, AFailedWriteKeepsTheTargetAndLeavesNoTemporaryFile) {
    WriteFile(target, "old");
    // A writer that gives up halfway.
    Status done = ReplaceFileWith(target, {}, [](int fd) -> Status {
        // Half the text does reach the descriptor before the failure. Were this write itself to
        // fail, its own error would come back and the message check below would catch it.
        if (Status half = WriteAll(fd, "half of it"); !half) return half;
        return Error{"the source ran dry"};
    });
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, "the source ran dry");
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"target"}));

    // A write the system refuses: the file grows past the size limit, in a process set up as every
    // program sets itself up.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again afterwards without privileges.
    small.rlim_cur = 1024;
    // Passing the limit raises SIGXFSZ, which by default ends the process and would take the whole
    // test run with it. With the signal ignored, write fails with EFBIG instead.
    IgnoreFileSizeSignal();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 4096 bytes cross the limit of 1024. The old limit is put back right after, ahead of the
    // assertions, because a failed ASSERT leaves the function and later tests would inherit the
    // small limit.
    done = ReplaceFile(target, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().errnum, EFBIG) << done.error().message;
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"target"}));

    // A writer that throws.
    EXPECT_THROW(static_cast<void>(ReplaceFileWith(target, {},
                                                   [](int fd) -> Status {
                                                       // Puts some bytes in the temporary file first, so
                                                       // that the exception leaves something to clean up.
                                                       static_cast<void>(WriteAll(fd, "some"));
                                                       throw std::runtime_error("out of memory");
                                                   })),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"target"}));
}

TEST_F(ReplaceFileTest, ATargetThatIsNoRegularFileIsRefusedAndLeftAlone) {
    WriteFile(dir / "real", "real");
    const struct {
        const char* what;
        void (*make)(const std::string& path);
        const char* kind;
    } cases[] = {
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a pipe"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "a folder"},
        {"a link to a file", [](const std::string& p) { fs::create_symlink("real", p); }, "a symbolic link"},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink("none", p); }, "a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all because the row before may have left a folder. It removes a link itself and
        // does not follow it, so "real" survives.
        fs::remove_all(target);
        c.make(target);
        // symlink_status does not follow links, so a link replaced by a regular file would show as
        // a change of type.
        const fs::file_type before = fs::symlink_status(target).type();
        const Status done = ReplaceFile(target, "new");
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().message,
                  target + " is not a regular file (" + c.kind + "), so it is left alone");
        EXPECT_EQ(fs::symlink_status(target).type(), before);
        EXPECT_EQ(ReadFile(dir / "real"), "real");
        EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"real", "target"})) << "nothing was written";
    }
}

TEST_F(ReplaceFileTest, MustBeNewRefusesAnyExistingNameWithEexist) {
    const struct {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"a file", [](const std::string& p) { WriteFile(p, "old"); }},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink("none", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(target);
        c.make(target);
        const Status done = ReplaceFile(target, "new", {.mustBeNew = true});
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().errnum, EEXIST);
        EXPECT_EQ(done.error().message, "cannot create " + target + ": File exists");
        // An open that followed the dangling link while creating would have made "none" in this
        // folder.
        EXPECT_FALSE(fs::exists(dir / "none")) << "the link was not followed";
        EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"target"}));
    }
    fs::remove(target);
    const Status made = ReplaceFile(target, "new", {.newFileMode = 0640, .mustBeNew = true});
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
}

TEST_F(ReplaceFileTest, AnAdministratorReplacingAUsersFileLeavesItTheUsersWithItsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kUser = 65534;
    WriteFile(target, "old");
    ASSERT_EQ(::chown(target.c_str(), kUser, kUser), 0);
    // Comes after chown, which may clear the set-group-ID bit of an executable file; in the other
    // order 02750 could already be 0750 before the replacement.
    ASSERT_EQ(::chmod(target.c_str(), 02750), 0);
    const Status done = ReplaceFile(target, "new");
    ASSERT_TRUE(done.ok()) << done.error().message;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kUser);
    EXPECT_EQ(info.st_gid, kUser);
    EXPECT_EQ(info.st_mode & 07777, 02750u);
}

// The new contents stand under a hidden name of the writer's own while they are written, and only a
// name made so counts as a temporary file: none a user gives a copy.
TEST_F(ReplaceFileTest, TheTemporaryFileHasAHiddenNameOfItsOwnThatNoCopyMatches) {
    std::set<std::string> during;
    const Status done = ReplaceFileWith(target, {}, [&](int fd) {
        // The writer runs while the temporary file exists and the target does not yet, so this
        // listing should hold the temporary name alone.
        during = FilesIn(dir);
        return WriteAll(fd, "new");
    });
    ASSERT_TRUE(done.ok()) << done.error().message;
    ASSERT_EQ(during.size(), 1u);
    const std::string temporary = *during.begin();
    EXPECT_TRUE(temporary.starts_with(".target.brenix-new-")) << temporary;
    EXPECT_TRUE(IsTemporaryName(target, temporary)) << temporary;
    // The folder of the path is kept in the prefix; a bare file name gives a bare prefix.
    EXPECT_EQ(TemporaryPrefix(target), (dir / ".target.brenix-new-").string());
    EXPECT_EQ(TemporaryPrefix("accounts.dat"), ".accounts.dat.brenix-new-");
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"target"}));

    const struct {
        const char* name;
        // True only for the full prefix followed by exactly six letters or digits: "Ab12C" has
        // five, "Ab12Cde" seven, and "Ab-2Cd" a hyphen.
        bool temporary;
    } cases[] = {
        {".accounts.dat.brenix-new-Ab12Cd", true},
        {".accounts.dat.brenix-new-backup", true}, // six letters: the writer's own name, hidden
        {"accounts.dat.new-backup", false},        // the old name, which a user's copy can have
        {"accounts.dat.new-Ab12Cd", false},
        {".accounts.dat.new-Ab12Cd", false},
        {".accounts.dat.brenix-new-Ab12C", false},
        {".accounts.dat.brenix-new-Ab12Cde", false},
        {".accounts.dat.brenix-new-Ab-2Cd", false},
        {"..accounts.dat.brenix-new-Ab12Cd", false},
        {".other.dat.brenix-new-Ab12Cd", false},
        {"accounts.dat", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTemporaryName("accounts.dat", c.name), c.temporary) << c.name;
        // The folder part of the target must make no difference, as the name compared is a bare
        // one.
        EXPECT_EQ(IsTemporaryName("some/folder/accounts.dat", c.name), c.temporary) << c.name;
    }
}

} // namespace
} // namespace brenix
