// brenix-passwd killed at random points while it changes a password. After every kill accounts.dat
// must be the old file or the whole new one (the other lines as they were, the changed line's hash
// verifying the new password), and a normal change right after must succeed and remove the temporary
// files that kills left behind. SIGKILL may leave one; SIGTERM, SIGINT and SIGHUP never do.
//
// The run time of a change is mostly the password hash, so the kill delays are spread over it, and a
// third of the kills are aimed at the short write-and-rename window that follows: they wait for the
// temporary file to appear and strike a few hundred microseconds later at most.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <random>
#include <regex>
#include <sys/inotify.h>
#include <thread>

#include "accounts/account_file.h"
#include "faults/fault_support.h"

namespace brenix::faults {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWorkers = 8;
constexpr int kKillsPerWorker = 30;

// Starts brenix-passwd owner in `work` with `password` and a line end as its standard input.
testing::StartedProgram StartPasswd(const fs::path& work, const std::string& password) {
    return testing::StartedProgram({BRENIX_PASSWD_PROGRAM, "owner"},
                                   {.folder = work, .input = password + "\n"});
}

// The accounts file before any change: two other accounts, a line kept as it stands and a blank line
// around the owner's account, so that a rewrite that loses or moves anything shows.
struct StartingFile {
    std::string text;
    size_t ownerLine = 0; // 0-based
};

const StartingFile& Starting() {
    static const StartingFile file = [] {
        EXPECT_TRUE(StartHashing());
        const std::string alice = MakePasswordHash("alice's").value();
        const std::string owner = MakePasswordHash("old password").value();
        const std::string zed = MakePasswordHash("zed's").value();
        StartingFile f;
        f.text = "alice:" + alice + "\n# kept as it stands\n\nowner:" + owner + "\nzed:" + zed + "\n";
        f.ownerLine = 3;
        return f;
    }();
    return file;
}

// Why `now` is not the file `old` with the owner's line changed to hold `password`; empty when it is.
std::string NotChangedTo(const std::string& now, const std::string& old, size_t ownerLine,
                         const std::string& password) {
    if (now.empty() || now.back() != '\n') return "the file does not end with a line end";
    const std::vector<std::string> nowLines = Lines(now);
    const std::vector<std::string> oldLines = Lines(old);
    if (nowLines.size() != oldLines.size())
        return std::to_string(nowLines.size()) + " lines instead of " + std::to_string(oldLines.size());
    for (size_t i = 0; i < nowLines.size(); ++i) {
        if (i != ownerLine && nowLines[i] != oldLines[i]) return "line " + std::to_string(i + 1) + " changed";
    }
    const AccountLine line = ParseAccountLine(nowLines[ownerLine]);
    if (line.damaged || line.name != "owner")
        return "the owner's line does not parse: " + nowLines[ownerLine];
    if (!VerifyPasswordHash(line.hash, password)) return "the owner's hash does not verify the new password";
    return {};
}

// What the kills found, added up over the workers.
struct Tally {
    std::atomic<int> kills{0};
    std::atomic<int> old{0};      // killed before the rename: the old file
    std::atomic<int> oldStray{0}; // ... and a temporary file left behind
    std::atomic<int> changed{0};  // killed after the rename: the new file
    std::atomic<int> finished{0}; // the change ended before the kill came
    std::atomic<int> strays{0};   // temporary files in the folders at the end (the next change removes them)
    std::mutex faultsLock;
    std::vector<std::string> faults;

    // A fault, said in parts that are joined.
    template <typename... Parts> void Fault(const Parts&... parts) {
        std::string what;
        ((what += parts), ...);
        const std::lock_guard<std::mutex> lock(faultsLock);
        if (faults.size() < 20) faults.push_back(std::move(what));
    }
};

bool IsTemporary(const std::string& name) {
    static const std::regex pattern("\\.accounts\\.dat\\.brenix-new-[A-Za-z0-9]{6}");
    return std::regex_match(name, pattern);
}

void Drain(int watch) {
    alignas(inotify_event) char buffer[4096];
    while (::read(watch, buffer, sizeof buffer) > 0) {
    }
}

// One worker: its own folder, kKillsPerWorker kills, each followed by a normal change.
void KillLoop(int worker, std::chrono::microseconds runTime, Tally& tally) {
    Folder folder("passwd-kill");
    const fs::path accounts = folder.Work() / "accounts.dat";
    WriteFile(accounts, Starting().text);
    // As a first start or brenix-passwd makes it; every change keeps the mode.
    fs::permissions(accounts, fs::perms::owner_read | fs::perms::owner_write);
    std::string old = Starting().text;
    int knownStrays = 0;

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.Work().c_str(), IN_CREATE) < 0) {
        tally.Fault("no inotify watch");
        return;
    }
    std::mt19937 random(static_cast<unsigned>(1000 + worker));
    const auto span = static_cast<long>(runTime.count());
    std::uniform_int_distribution<long> anywhere(0, span * 6 / 5);
    std::uniform_int_distribution<long> nearEnd(span * 4 / 5, span * 6 / 5);
    std::uniform_int_distribution<long> inWindow(0, 400);

    for (int k = 0; k < kKillsPerWorker; ++k) {
        const std::string trial = "worker " + std::to_string(worker) + ", kill " + std::to_string(k + 1);
        const std::string password = "new password " + std::to_string(worker) + "-" + std::to_string(k);
        Drain(watch);

        testing::StartedProgram passwd = StartPasswd(folder.Work(), password);
        if (!passwd.Started()) {
            tally.Fault(trial, ": cannot start brenix-passwd: ", testing::Describe(*passwd.Wait({})));
            break;
        }
        const int mode = k % 3;
        if (mode == 2) {
            if (AwaitFile(watch, passwd, IsTemporary))
                std::this_thread::sleep_for(std::chrono::microseconds(inWindow(random)));
        } else {
            std::this_thread::sleep_for(
                std::chrono::microseconds(mode == 0 ? anywhere(random) : nearEnd(random)));
        }
        // Every other round a signal the tool can act on, held while it writes.
        const int signals[] = {SIGKILL, SIGTERM, SIGKILL, SIGINT, SIGKILL, SIGHUP};
        const int signal = signals[static_cast<size_t>(k) % std::size(signals)];
        passwd.Signal(signal);
        const testing::RunResult ended = passwd.Finish();
        const bool killed = ended.signal != 0;
        ++tally.kills;

        int strays = 0;
        for (const std::string& name : FilesIn(folder.Work())) {
            if (name == "accounts.dat" || name == "accounts.dat.lock") continue;
            if (!IsTemporary(name)) {
                tally.Fault(trial, ": a stray file ", name);
                continue;
            }
            ++strays;
            // Left by a kill between its creation and the rename: it may hold hashes, so only the
            // owner may read it.
            const auto perms = fs::status(folder.Work() / name).permissions();
            if ((perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
                tally.Fault(trial, ": ", name, " can be read by others");
        }

        if (signal != SIGKILL && strays > 0)
            tally.Fault(trial, ": ", strsignal(signal), " left a temporary file behind");
        const std::string now = ReadFile(accounts);
        if (!killed && ended.status != 0) tally.Fault(trial, ": the change failed by itself: ", ended.err);
        if (now == old) {
            if (!killed) tally.Fault(trial, ": the change succeeded but the file is the old one");
            ++(strays > knownStrays ? tally.oldStray : tally.old);
        } else if (const std::string why = NotChangedTo(now, old, Starting().ownerLine, password);
                   !why.empty()) {
            tally.Fault(trial, ": accounts.dat is neither the old nor the new file: ", why);
            break;
        } else {
            ++(killed ? tally.changed : tally.finished);
        }
        knownStrays = strays;

        // A normal change must go through, stray files or not.
        const std::string next = "final password " + std::to_string(worker) + "-" + std::to_string(k);
        const testing::RunResult done = StartPasswd(folder.Work(), next).Finish();
        if (done.status != 0 || done.out != "Changed the password of owner.\n") {
            tally.Fault(trial, ": the change after the kill failed: ", testing::Describe(done));
            break;
        }
        const std::string after = ReadFile(accounts);
        if (const std::string why = NotChangedTo(after, now, Starting().ownerLine, next); !why.empty()) {
            tally.Fault(trial, ": the change after the kill wrote a wrong file: ", why);
            break;
        }
        const auto left = FilesIn(folder.Work());
        if (std::count_if(left.begin(), left.end(), IsTemporary) != 0)
            tally.Fault(trial, ": the change after the kill left temporary files in place");
        knownStrays = 0;
        old = after;
    }
    tally.strays += knownStrays;
    ::close(watch);
}

// The median time of a whole change, measured here so that the kills spread over it on this machine.
std::chrono::microseconds ChangeTime() {
    Folder folder("passwd-time");
    WriteFile(folder.Work() / "accounts.dat", Starting().text);
    std::vector<std::chrono::microseconds> times;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        const testing::RunResult ended = StartPasswd(folder.Work(), "timing password").Finish();
        EXPECT_EQ(ended.status, 0) << ended;
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

TEST(PasswdKills, EveryKillLeavesTheOldOrTheWholeNewFileAndTheNextChangeSucceeds) {
    ASSERT_FALSE(Starting().text.empty());
    const auto runTime = ChangeTime();
    Tally tally;
    std::vector<std::thread> workers;
    workers.reserve(kWorkers);
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(KillLoop, w, runTime, std::ref(tally));
    for (std::thread& t : workers)
        t.join();

    std::cout << "a change takes " << static_cast<double>(runTime.count()) / 1000.0 << " ms; " << tally.kills
              << " kills: " << tally.old << " left the old file, " << tally.oldStray
              << " the old file and a temporary file, " << tally.changed << " the new file; "
              << tally.finished << " changes ended before their kill; " << tally.strays
              << " temporary files left at the end\n";
    for (const std::string& fault : tally.faults)
        ADD_FAILURE() << fault;
    EXPECT_EQ(tally.kills, kWorkers * kKillsPerWorker);
}

} // namespace
} // namespace brenix::faults
