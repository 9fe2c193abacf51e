#include "hosts/window/pictures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

#include "base/local_clock.h"

extern char** environ;

namespace brenix::window {
namespace {

// The folder settings are a script the user keeps: a moment to answer, then the next folder.
constexpr int kAskMs = 2000;
// More than a person takes in one second, even holding the key down.
constexpr int kMaxNumber = 999;

// Failures of a write that are the folder's, not the picture's: the next folder may take it.
bool FolderRefused(int errnum) {
    return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == ENOENT || errnum == ENOTDIR;
}

// A folder as the user writes it: "/home/ann/", "/home/ann/." and "/home/ann" are one.
std::string Plain(std::string_view path) {
    std::string plain = std::filesystem::path(path).lexically_normal().string();
    while (plain.size() > 1 && plain.back() == '/')
        plain.pop_back();
    return plain;
}

// Makes `folder` where it is missing. An Error says why it cannot take a picture.
Status ReadyFolder(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return Ok();
        return SystemError("cannot write into " + folder, ENOTDIR);
    }
    if (::mkdir(folder.c_str(), 0755) != 0) return SystemError("cannot make the folder " + folder, errno);
    return Ok();
}

} // namespace

std::optional<std::string> AskPicturesFolder() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of ours (the display's connection, open files) goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char program[] = "xdg-user-dir";
    char folder[] = "PICTURES";
    char* argv[] = {program, folder, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAskMs);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd reader{fds[0], POLLIN, 0};
        const int ready = ::poll(&reader, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        out.append(buffer, static_cast<size_t>(got));
        if (out.size() > 65536) break; // no folder's name
    }
    ::close(fds[0]);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::vector<std::string> PictureFolders(const std::optional<std::string>& named, std::string_view home,
                                        const std::string& current) {
    std::vector<std::string> folders;
    const auto add = [&](const std::string& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    const bool homeKnown = home.starts_with('/');
    // One line, an absolute path, and not the home folder itself.
    if (named && named->starts_with('/') && named->find('\n') == std::string::npos &&
        (!homeKnown || Plain(*named) != Plain(home))) {
        add(Plain(*named));
    }
    if (homeKnown) add(Plain(std::string(home) + "/Pictures"));
    add(current);
    return folders;
}

std::string PictureName(std::chrono::system_clock::time_point at, int number) {
    // The time of day as the PC's clock reads it, and the date of the same second.
    const ClockTime time = LocalClock(at);
    const LocalDate date = LocalDateOf(at);
    char name[64];
    std::snprintf(name, sizeof name, "brenix-%04d%02d%02d-%02d%02d%02d", date.year, date.month, date.day,
                  time.hours, time.minutes, time.seconds);
    std::string text = name;
    if (number > 1) text += "-" + std::to_string(number);
    return text + ".png";
}

Result<std::string> WritePicture(const hosts::Frame& picture, const std::vector<std::string>& folders,
                                 std::chrono::system_clock::time_point at) {
    std::string why;
    const auto note = [&](const std::string& message) { why += (why.empty() ? "" : "; ") + message; };
    for (const std::string& folder : folders) {
        if (const Status ready = ReadyFolder(folder); !ready) {
            note(ready.error().message);
            continue;
        }
        const std::string prefix = folder == "/" ? folder : folder + "/";
        bool refused = false;
        for (int number = 1; number <= kMaxNumber && !refused; ++number) {
            const std::string path = prefix + PictureName(at, number);
            const Status written = hosts::WriteNewFramePng(path, picture);
            if (written) return path;
            if (written.error().errnum == EEXIST) continue;
            note(written.error().message);
            // A picture too big for the limit on file sizes, or a full disk: no folder does better.
            if (!FolderRefused(written.error().errnum)) return Error{why, written.error().errnum};
            refused = true;
        }
        if (!refused) {
            note("cannot write into " + folder + ": " + PictureName(at, 1) + " to -" +
                 std::to_string(kMaxNumber) + " are all taken");
        }
    }
    return Error{why.empty() ? "no folder to write a picture into" : why};
}

} // namespace brenix::window
