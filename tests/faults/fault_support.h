// What the fault tests share: fresh folders, files read and written whole, waits for a running
// program's files, and what a child does before the program starts (testing::RunOptions::inChild).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"

namespace brenix::faults {

namespace fs = std::filesystem;

using testing::FilesIn;
using testing::Lines;
using testing::ReadFile;
using testing::WriteFile;

// Waits for an event of the inotify descriptor `watch` on a file whose name `wanted` takes, or for
// `program` to end. True when the file came.
inline bool AwaitFile(int watch, const testing::StartedProgram& program,
                      const std::function<bool(const std::string&)>& wanted) {
    for (;;) {
        pollfd fd{watch, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(&buffer[at]);
                if (event->len > 0 && wanted(event->name)) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (program.Ended()) return false;
    }
}

// A fresh folder (see TempFolder) whose root is open to all, so that a child that gave up root can
// still reach `Work()` and `Io()`.
class Folder : public testing::TempFolder {
public:
    explicit Folder(const char* what) : TempFolder(std::string("brenix-") + what) { OpenToAll(); }
};

// The user that a child running as root gives itself up to, so that file permissions bind it.
constexpr uid_t kNobody = 65534;

// Ends a child that could not set itself up, saying why on its standard error.
[[noreturn]] inline void ChildFails(std::string_view why) {
    const ssize_t written = ::write(2, why.data(), why.size());
    static_cast<void>(written);
    ::_exit(126);
}

// Makes a child running as root the user nobody, so that file permissions bind it; a child that is
// no root already is bound by them. For testing::RunOptions::inChild.
inline void AsUnprivilegedUser() {
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ChildFails("cannot become the user nobody\n");
}

// The font file beside the programs, as a user would have it in the folder.
inline void PutFont(const fs::path& work) {
    fs::copy_file(BRENIX_SHIPPED_FONT, work / "system2.qbf");
}

// A mount namespace of this process's own, so that mounts made here vanish with it. Empty on success,
// otherwise why not.
inline std::string PrivateMounts() {
    static const std::string why = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making the mounts private: ") + std::strerror(errno);
        return {};
    }();
    return why;
}

// A small tmpfs on `dir`, unmounted when it goes. Mounting needs a mount namespace of the process's
// own (PrivateMounts); where that is not allowed, Problem() says why.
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

} // namespace brenix::faults
