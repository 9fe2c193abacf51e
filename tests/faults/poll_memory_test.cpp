// A replay of 1,000,000 desktop polls must finish with its memory flat: the peak resident memory while
// the desktop polls is measured beside a run of 1,000 polls, on the plain build that users run (the
// sanitizers' own bookkeeping would be measured too, and ten times slower).
//
// The whole run's peak is set by the password hash of the login (tens of MiB), which would hide any
// growth below it. So the script writes the screen's text to a file just before the polls and again
// just after them; the test stops the program (SIGSTOP) as each file is put in place: at the first the
// peak is reset (/proc/PID/clear_refs), at the second it is read. More polls follow the second file, so
// that the program is still polling when the stop comes; once the figures are read it is ended.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/inotify.h>
#include <sys/resource.h>

#include "faults/fault_support.h"

namespace brenix::faults {
namespace {

// A figure of /proc/PID/status, in KiB, or -1.
long StatusKib(pid_t pid, const std::string& field) {
    for (const std::string& line : Lines(ReadFile("/proc/" + std::to_string(pid) + "/status"))) {
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Waits until the file `name` is put in place in the folder `watch` looks at, then stops the program.
// False when the program ended first.
bool StopAtFile(int watch, const std::string& name, const testing::StartedProgram& program) {
    if (!AwaitFile(watch, program, [&](const std::string& made) { return made == name; })) return false;
    program.Signal(SIGSTOP);
    return !program.Ended();
}

struct Memory {
    long atStart = -1;  // resident when the polls began, KiB
    long peak = -1;     // the peak while they ran (from the reset at their start), KiB
    long atEnd = -1;    // resident when they were over, KiB
    long wholeRun = -1; // the peak of the whole run, login and hash included, KiB
    bool peakReset = false;
    double seconds = 0;
};

Memory MeasurePolls(const std::string& program, long polls) {
    Folder folder("poll-memory");
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    const fs::path before = folder.Io() / "before.txt";
    const fs::path after = folder.Io() / "after.txt";
    WriteFile(folder.Io() / "script.txt",
              "type owner\nkey Enter\ntype pass word\nkey Enter\ntype pass word\nkey Enter\n"
              "mouse 225 360 left\n" // Ok
              "mouse 320 240\n"
              "text " +
                  before.string() +
                  "\n"
                  "polls " +
                  std::to_string(polls) +
                  "\n"
                  "text " +
                  after.string() +
                  "\n"
                  "polls 1000000\n"
                  "mouse 40 467 left\n"); // GO!
    // The text files are put in place by a rename.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, folder.Io().c_str(), IN_MOVED_TO), 0);

    const auto start = std::chrono::steady_clock::now();
    testing::StartedProgram replay({program, (folder.Io() / "script.txt").string()},
                                   {.folder = folder.Work()});
    const pid_t pid = replay.Pid();
    Memory memory;
    if (!replay.Started()) {
        ADD_FAILURE() << "brenix-replay " << *replay.Wait({});
        return memory;
    }
    const bool desktopUp = StopAtFile(watch, "before.txt", replay);
    EXPECT_TRUE(desktopUp) << "the replay never reached the desktop's polls: " << replay.Err();
    if (desktopUp) {
        // The reset lowers the peak the kernel reports at the end too, so the whole run's is taken here.
        memory.wholeRun = StatusKib(pid, "VmHWM");
        std::ofstream reset("/proc/" + std::to_string(pid) + "/clear_refs");
        reset << "5";
        reset.flush();
        memory.peakReset = static_cast<bool>(reset);
        memory.atStart = StatusKib(pid, "VmRSS");
        replay.Signal(SIGCONT);
        EXPECT_TRUE(StopAtFile(watch, "after.txt", replay)) << "the polls did not finish: " << replay.Err();
        memory.peak = StatusKib(pid, "VmHWM");
        memory.atEnd = StatusKib(pid, "VmRSS");
        const std::string text = ReadFile(after);
        const std::vector<std::string> rows = Lines(text);
        EXPECT_TRUE(!rows.empty() && rows[0].starts_with("MOUSE STATUS= 320")) << "not the desktop:\n"
                                                                               << text;
    }
    // The figures are read: the rest of the script is not needed.
    replay.Signal(SIGKILL);
    ::close(watch);
    const testing::RunResult ended = replay.Finish();
    memory.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    memory.wholeRun = std::max(memory.wholeRun, ended.peakResidentKib);
    EXPECT_EQ(ended.signal, SIGKILL) << "the replay ended before it was stopped: " << ended;
    return memory;
}

std::string Mib(long kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024.0);
    return text;
}

void Print(long polls, const Memory& m) {
    std::cout << polls << " polls: peak " << Mib(m.peak)
              << (m.peakReset ? "" : " (the whole run's: no reset)") << " while polling, resident "
              << Mib(m.atStart) << " at the start and " << Mib(m.atEnd)
              << " at the end; peak of the whole run " << Mib(m.wholeRun) << "; " << m.seconds << " s\n";
}

TEST(PollMemory, AMillionDesktopPollsKeepMemoryFlat) {
    constexpr long kAllowedGrowthKib = 4L * 1024;
    const std::string program = BRENIX_PLAIN_REPLAY_PROGRAM;
    const Memory few = MeasurePolls(program, 1000);
    Print(1000, few);
    const Memory many = MeasurePolls(program, 1000000);
    Print(1000000, many);

    ASSERT_GT(few.atStart, 0);
    ASSERT_GT(many.atStart, 0);
    EXPECT_LE(many.atEnd - many.atStart, kAllowedGrowthKib) << "resident memory grew over the polls";
    EXPECT_LE(many.peak - few.peak, kAllowedGrowthKib) << "a thousand times the polls took more memory";
    if (many.peakReset) {
        EXPECT_LE(many.peak - many.atStart, kAllowedGrowthKib) << "the peak rose over the polls";
    }
}

} // namespace
} // namespace brenix::faults
