// Enrolment on a folder that cannot take the new accounts.dat: a full disk, a limit on file sizes, a
// folder the user may not write and a read-only file system. The login's first start and brenix-passwd
// must both say so clearly and leave no file, whole or half written, behind.
//
// The full disk and the read-only file system are small tmpfs mounts, made in a mount namespace of the
// test's own so that nothing outlives it; where mounting is not allowed those tests are skipped.
#include <grp.h>
#include <sched.h>
#include <signal.h>

#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/mount.h>
#include <sys/resource.h>

#include "faults/fault_support.h"

namespace brenix::faults {
namespace {

constexpr const char* kScript = "type owner\n"
                                "key Enter\n"
                                "type secret pw\n"
                                "key Enter\n"
                                // the first start asks for the password twice
                                "type secret pw\n"
                                "key Enter\n"
                                // carried out at the key wait of the error report
                                "text /dev/fd/3\n"
                                "key Enter\n";

// The user that a child running as root gives itself up to, so that file permissions bind it.
constexpr uid_t kNobody = 65534;

// Ends a child that could not set itself up, saying why on its standard error.
[[noreturn]] void ChildFails(std::string_view why) {
    const ssize_t written = ::write(2, why.data(), why.size());
    static_cast<void>(written);
    ::_exit(126);
}

// The font file beside the programs, as a user would have it in the folder.
void PutFont(const fs::path& work) {
    fs::copy_file(BRENIX_SHIPPED_FONT, work / "system2.qbf");
}

// A mount namespace of this process's own, so that mounts made here vanish with it. Empty on success,
// otherwise why not.
std::string PrivateMounts() {
    static const std::string why = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making the mounts private: ") + std::strerror(errno);
        return {};
    }();
    return why;
}

// A small tmpfs on `dir`, unmounted when it goes.
class TinyDisk {
public:
    explicit TinyDisk(const fs::path& dir) : dir_(dir) {
        why_ = PrivateMounts();
        if (why_.empty() &&
            ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
            why_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
        mounted_ = why_.empty();
    }
    ~TinyDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    // Empty when the disk is mounted, otherwise why it is not.
    const std::string& Problem() const { return why_; }

    // Takes up every free block with the file "filler".
    void Fill() const {
        const int fd = ::open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string block(4096, 'x');
        int error = 0;
        for (int i = 0; i < 1000 && error == 0; ++i) {
            if (::write(fd, block.data(), block.size()) < 0) error = errno;
        }
        ::close(fd);
        ASSERT_EQ(error, ENOSPC) << "the disk did not fill up";
    }

    bool MakeReadOnly() const {
        return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       nullptr) == 0;
    }

private:
    fs::path dir_;
    std::string why_;
    bool mounted_ = false;
};

// First start in `folder` and then brenix-passwd, both under `inChild`: each must refuse clearly and
// change nothing in the folder. `report` is the run-time error the login shows, `reason` the system's
// own words for why brenix-passwd could not write.
void ExpectEnrolmentRefused(const Folder& folder, const std::function<void()>& inChild,
                            const std::string& report, const std::string& reason) {
    const std::set<std::string> before = FilesIn(folder.Work());
    const std::string font = ReadFile(folder.Work() / "system2.qbf");
    WriteFile(folder.Io() / "script.txt", kScript);
    WriteFile(folder.Io() / "password", "secret pw\n");

    const ChildOutcome login = RunChild({BRENIX_REPLAY_PROGRAM, (folder.Io() / "script.txt").string()},
                                        folder.Work(), "/dev/null", inChild);
    // The report waits for a key and the program then ends as every run does.
    EXPECT_EQ(login.status, 0) << login.err;
    EXPECT_EQ(login.err, "");
    const std::vector<std::string> screen = Lines(login.extra);
    ASSERT_EQ(screen.size(), 30u) << "the text line did not run at the report's key wait:\n" << login.extra;
    int reportRow = 0;
    int keyRow = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i].starts_with(report + " in module BRENIX   at address "))
            reportRow = static_cast<int>(i) + 1;
        if (screen[i].starts_with("Hit any key to return to system")) keyRow = static_cast<int>(i) + 1;
    }
    EXPECT_GT(reportRow, 15) << "no \"" << report << "\" report below the login's lines:\n" << login.extra;
    EXPECT_GT(keyRow, reportRow) << login.extra;
    EXPECT_EQ(FilesIn(folder.Work()), before) << "the failed enrolment left a file behind";

    const ChildOutcome passwd =
        RunChild({BRENIX_PASSWD_PROGRAM, "owner"}, folder.Work(), folder.Io() / "password", inChild);
    EXPECT_EQ(passwd.status, 1) << passwd.err;
    EXPECT_EQ(passwd.out, "");
    EXPECT_EQ(passwd.err, "brenix-passwd: cannot write accounts.dat: " + reason + "; nothing was changed\n");
    EXPECT_EQ(FilesIn(folder.Work()), before) << "the failed change left a file behind";
    EXPECT_EQ(ReadFile(folder.Work() / "system2.qbf"), font);
}

TEST(EnrolFaults, AFullDiskGivesPathFileAccessErrorAndLeavesNothing) {
    Folder folder("full-disk");
    const TinyDisk disk(folder.Work());
    if (!disk.Problem().empty()) GTEST_SKIP() << "no small disk to fill: " << disk.Problem();
    PutFont(folder.Work());
    disk.Fill();
    ExpectEnrolmentRefused(folder, {}, "Path/File access error", std::strerror(ENOSPC));
}

TEST(EnrolFaults, AFileSizeLimitCuttingTheWriteGivesPathFileAccessErrorAndLeavesNothing) {
    Folder folder("size-limit");
    PutFont(folder.Work());
    // 40 bytes: the account line (well over 90) is cut in the middle of its write.
    const auto limitFileSizes = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40, 40};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ChildFails("cannot limit file sizes\n");
    };
    ExpectEnrolmentRefused(folder, limitFileSizes, "Path/File access error", std::strerror(EFBIG));
}

TEST(EnrolFaults, AFolderTheUserMayNotWriteGivesPermissionDeniedAndLeavesNothing) {
    Folder folder("read-only");
    PutFont(folder.Work());
    fs::permissions(folder.Work(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    // Permissions do not bind root, so a child running as root becomes nobody first.
    const auto asUser = [] {
        if (::geteuid() != 0) return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ChildFails("cannot become the user nobody\n");
    };
    ExpectEnrolmentRefused(folder, asUser, "Permission denied", std::strerror(EACCES));
}

TEST(EnrolFaults, AReadOnlyFileSystemGivesPathFileAccessErrorAndLeavesNothing) {
    Folder folder("read-only-fs");
    const TinyDisk disk(folder.Work());
    if (!disk.Problem().empty()) GTEST_SKIP() << "no file system to make read-only: " << disk.Problem();
    PutFont(folder.Work());
    ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
    ExpectEnrolmentRefused(folder, {}, "Path/File access error", std::strerror(EROFS));
}

} // namespace
} // namespace brenix::faults
