// The runner the tests start programs with: what a program is given, how its end is told, and that no
// program, however it behaves, can hang a test or stall on its own output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"

namespace brenix::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// `piece` again and again, `bytes` long.
std::string Repeated(const std::string& piece, size_t bytes) {
    // Whole pieces are added until the text is long enough and the last one is then cut: "o\n" for
    // 5 bytes grows to 6 and is trimmed to "o\no". `piece` must not be empty, or a length above 0
    // would never be reached.
    std::string text;
    while (text.size() < bytes)
        text += piece;
    text.resize(bytes);
    return text;
}

// Every line gets its newline, the last one too, as env prints variables; no lines at all give an
// empty text.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Run to its end, or started and then finished: the two ways the tests wait for a program.
struct Way {
    const char* name;
    // Both ways take the same arguments and options and give the same kind of result, so one set
    // of expectations serves for either.
    std::function<RunResult(const std::vector<std::string>&, const RunOptions&)> run;
};
// In the second way the StartedProgram is a temporary: it lives until Finish has returned its
// result by value, so nothing is left for its destructor to kill.
const Way kWays[] = {
    {"RunProgram", [](const auto& arguments, const auto& options) { return RunProgram(arguments, options); }},
    {"StartedProgram",
     [](const auto& arguments, const auto& options) { return StartedProgram(arguments, options).Finish(); }},
};

TEST(Runner, AProgramStillRunningAtItsTimeLimitIsKilledAndSaidToBe) {
    constexpr auto kLimit = 300ms;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const auto start = Clock::now();
        const RunResult result = way.run({"sleep", "infinity"}, {.timeLimit = kLimit});
        // The runner sets its deadline after `start` was taken and rounds the time left up to
        // whole milliseconds, so even the earliest kill comes no sooner than 300 ms from here.
        EXPECT_GE(Clock::now() - start, kLimit) << "ended before its time";
        EXPECT_TRUE(result.timedOut) << result;
        EXPECT_EQ(result.signal, SIGKILL) << result;
        // Reap sets the status only for a program that exited, so one ended by a signal keeps the
        // initial -1.
        EXPECT_EQ(result.status, -1);
        EXPECT_FALSE(result.ExitedWith(0));
        // SIGKILL is in the result as well, but Describe looks at the time limit first and so does
        // not speak of signal 9.
        EXPECT_TRUE(Describe(result).starts_with("was still running at its time limit and was killed"))
            << result;
    }
}

TEST(Runner, AStartedProgramRunsOnUntilItEndsWhateverIsWaitedForMeanwhile) {
    StartedProgram sleeper({"sleep", "infinity"});
    // The message is built only on failure. Wait then returns the stored reason at once, so there
    // is a result to dereference.
    ASSERT_TRUE(sleeper.Started()) << *sleeper.Wait(0ms);
    // A wait that runs out stores no result, which leaves the program open to Signal and to a
    // further Wait.
    EXPECT_FALSE(sleeper.Wait(50ms));
    EXPECT_FALSE(sleeper.Ended());
    sleeper.Signal(SIGTERM);
    const std::optional<RunResult> ended = sleeper.Wait(kTimeLimit);
    ASSERT_TRUE(ended);
    // The process has been reaped by now; Ended answers from the result that Wait stored.
    EXPECT_TRUE(sleeper.Ended());
    EXPECT_EQ(ended->signal, SIGTERM) << *ended;
    EXPECT_FALSE(ended->timedOut);
    EXPECT_NE(Describe(*ended).find("was killed by signal 15"), std::string::npos) << *ended;
}

TEST(Runner, MuchOutputOnBothStreamsAtOnceStallsNothing) {
    // A pipe holds 64 KiB: a runner that read one stream to its end before the other would wait for
    // ever on a program that fills the other one first, and this one fills each in turn.
    constexpr size_t kBytes = 4 << 20;
    // 4 << 20 is 4194304 bytes, 64 times what the pipe holds.
    const std::string bytes = std::to_string(kBytes);
    // The shell's status is that of its last pipeline, which is head's: yes being cut off by the
    // closed pipe does not spoil the expected 0.
    const std::vector<std::string> program = {"sh", "-c",
                                              "yes e | head -c " + bytes + " >&2; yes o | head -c " + bytes +
                                                  "; yes e | head -c " + bytes + " >&2"};
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const RunResult result = way.run(program, {});
        EXPECT_TRUE(result.ExitedWith(0)) << result;
        EXPECT_EQ(result.out.size(), kBytes);
        EXPECT_EQ(result.err.size(), 2 * kBytes);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of text on a
        // mismatch.
        EXPECT_TRUE(result.out == Repeated("o\n", kBytes)) << "standard output is not what was written";
        EXPECT_TRUE(result.err == Repeated("e\n", kBytes) + Repeated("e\n", kBytes))
            << "standard error is not what was written";
    }
}

TEST(Runner, TheProgramGetsItsArgumentsEnvironmentFolderAndInputExactlyAsGiven) {
    TempFolder folder("brenix-runner");
    // The length is given because the text holds a null byte, at which a string made from the
    // literal alone would end after "one".
    const std::string input("one\0two\n", 8);
    // PATH has to be among them, since the runner looks for env in the environment given and not
    // in the test's own.
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "ODD=a b;$HOME 'c' *"};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        RunOptions options;
        std::string out;
    };
    // printf uses its format again for each further argument, so every argument shows in brackets
    // of its own, the empty one as []. The folder is made canonical because pwd, with no PWD in
    // its environment, prints the path with links resolved.
    const Case cases[] = {
        {"the arguments, word for word and through no shell",
         {"printf", "[%s]\\n", "a b", "'c'", "$HOME", "*", "", "\"d\""},
         {},
         "[a b]\n['c']\n[$HOME]\n[*]\n[]\n[\"d\"]\n"},
        {"a clean environment unless one is given", {"env"}, {}, Lines(CleanEnvironment())},
        {"only the environment given", {"env"}, {.environment = environment}, Lines(environment)},
        {"the folder", {"pwd"}, {.folder = folder.Work()}, fs::canonical(folder.Work()).string() + "\n"},
        {"standard input from the bytes given", {"cat"}, {.input = input}, input},
        {"no standard input without them", {"cat"}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            const RunResult result = way.run(c.arguments, c.options);
            EXPECT_TRUE(result.ExitedWith(0)) << result;
            EXPECT_EQ(result.out, c.out);
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST(Runner, OnlyTheDescriptorsGivenReachTheProgram) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Left open across exec, as another thread's descriptor may be while a program starts.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    // The highest number handed over is 3, so everything from 4 up should be closed in the
    // program. Only a leak writes to standard output.
    const std::string check =
        "echo handed over >&3; [ ! -e /proc/self/fd/" + std::to_string(stray) + " ] || echo leaked";
    const RunResult result = RunProgram({"sh", "-c", check}, {.descriptors = {{fds[1], 3}}});
    ::close(fds[1]);
    ::close(stray);
    EXPECT_TRUE(result.ExitedWith(0)) << result;
    EXPECT_EQ(result.out, "") << "the test's own descriptor reached the program";
    char got[64] = {};
    // The test's own writing end is closed by now, so this read returns 0 instead of blocking if
    // the program wrote nothing.
    EXPECT_GT(::read(fds[0], got, sizeof got - 1), 0);
    EXPECT_EQ(std::string(got), "handed over\n");
    ::close(fds[0]);
}

TEST(Runner, HowAProgramEndedIsToldAsItIs) {
    TempFolder folder("brenix-runner");
    struct Case {
        std::vector<std::string> arguments;
        RunOptions options;
        int status;
        int signal;
        // Only the beginning is compared, as the rest of the system's error text and the program's
        // output follow it.
        std::string said; // how Describe begins
    };
    // A bare name is looked up and refused before any child is made, while one with a '/' is taken
    // as it stands and fails only when it is started. Setting `inChild`, even to a function that
    // does nothing, makes the runner fork instead of using posix_spawn, so the missing folder is
    // tried on both paths.
    const Case cases[] = {
        {{"sh", "-c", "echo why >&2; exit 3"}, {}, 3, 0, "exited with status 3; standard error:\nwhy\n"},
        {{"sh", "-c", "kill -TERM $$"}, {}, -1, SIGTERM, "was killed by signal 15 (Terminated)"},
        {{"no-such-program-of-brenix"},
         {},
         -1,
         0,
         "could not be started: no-such-program-of-brenix: there is no such program on PATH"},
        {{"/no/such/program"},
         {},
         -1,
         0,
         "could not be started: cannot run /no/such/program in the folder .: No such file"},
        {{"/bin/true"},
         {.folder = folder.Root() / "missing"},
         -1,
         0,
         "could not be started: cannot run /bin/true in the folder " + (folder.Root() / "missing").string() +
             ": No such file"},
        // The start for what a child does before the program tells its failures in the same words.
        {{"/bin/true"},
         {.folder = folder.Root() / "missing", .inChild = [] {}},
         -1,
         0,
         "could not be started: cannot run /bin/true in the folder " + (folder.Root() / "missing").string() +
             ": No such file"},
        {{"sh", "-c", "exit 4"}, {.inChild = [] { ::alarm(30); }}, 4, 0, "exited with status 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            const RunResult result = way.run(c.arguments, c.options);
            EXPECT_EQ(result.status, c.status) << result;
            EXPECT_EQ(result.signal, c.signal) << result;
            EXPECT_FALSE(result.timedOut);
            EXPECT_TRUE(Describe(result).starts_with(c.said)) << result;
        }
    }
}

TEST(Runner, OnATerminalTheProgramHasOneOfItsOwn) {
    StartedProgram program = StartedProgram::OnTerminal(
        {"sh", "-c", "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && read line && echo \"got $line\""});
    ASSERT_TRUE(program.Started()) << *program.Wait(0ms);
    const std::string typed = "typed\n";
    // The newline matters: a terminal in its usual line mode hands over input only once the line
    // is complete.
    ASSERT_EQ(::write(program.Terminal(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string shown;
    for (;;) {
        pollfd ready{program.Terminal(), POLLIN, 0};
        // A guard against a program that never ends, not a measure of its speed.
        ASSERT_GT(::poll(&ready, 1, 30000), 0) << "it showed: " << shown;
        char buffer[256];
        const ssize_t got = ::read(program.Terminal(), buffer, sizeof buffer);
        // On Linux this end gives an error, not 0, once the program's side is closed, so both end
        // the loop.
        if (got <= 0) break; // it has closed the terminal
        shown.append(buffer, static_cast<size_t>(got));
    }
    // The tests and the read are joined by &&, so status 0 means that all three descriptors were
    // terminals.
    EXPECT_TRUE(program.Finish().ExitedWith(0));
    // Searched for rather than compared whole, since the terminal also echoes what was typed and
    // changes line ends.
    EXPECT_NE(shown.find("got typed"), std::string::npos) << shown;
}

} // namespace
} // namespace brenix::testing
