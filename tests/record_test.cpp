// What brenix-record writes, checked on the headless host: a run recorded as it reads its input, and
// the recording replayed in a copy of the starting folder, must end on the same screen with the same
// exit code; the lines are those a person writes, and passwords stay out unless asked for.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/replay/replay_host.h"
#include "machine/screen_text.h"
#include "script/replay_script.h"
#include "script/script_recorder.h"
#include "shell/shell.h"
#include "support/files.h"

namespace brenix::record {
namespace {

namespace fs = std::filesystem;
namespace keys = machine::keys;
using testing::ReadFile;
using testing::WriteFile;

// A folder with the shipped font in `Work()` and, where given, an accounts.dat.
class Folder : public testing::TempFolder {
public:
    explicit Folder(const std::string& accounts = "") : TempFolder("brenix-record") {
        fs::copy_file(BRENIX_SHIPPED_FONT, Work() / "system2.qbf");
        if (!accounts.empty()) WriteFile(Work() / "accounts.dat", accounts);
    }
};

struct ShellRun {
    int status = -1; // the exit code, or -1 when the script ran out
    std::optional<hosts::Frame> last;
    std::vector<std::string> text;
};

// Runs the shell in `folder` on a script, with a recorder writing to `recording` where one is given.
ShellRun RunIn(Folder& folder, const std::string& script, std::optional<ClockTime> start,
               const fs::path* recording = nullptr, bool withSecrets = false) {
    Result<script::Script> parsed = script::ParseScript(script);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
    if (!parsed) return {};
    replay::ReplayOptions options;
    options.startTime = start;
    auto host = std::make_unique<replay::ReplayHost>(std::move(parsed).value(), options);
    std::unique_ptr<script::ScriptRecorder> recorder;
    int fd = -1;
    if (recording != nullptr) {
        fd = ::open(recording->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        recorder = std::make_unique<script::ScriptRecorder>(fd, withSecrets);
        host->GetMachine().observer = recorder.get();
    }
    const fs::path here = fs::current_path();
    fs::current_path(folder.Work());
    ShellRun run;
    try {
        run.status = RunProgram(*host);
    } catch (const machine::HostStop&) {
        run.status = -1;
    }
    fs::current_path(here);
    if (recorder) {
        recorder->Finish();
        EXPECT_FALSE(recorder->WriteError());
        ::close(fd);
    }
    run.last = host->LastFrame();
    run.text = machine::ReadScreenText(host->GetMachine().display);
    return run;
}

constexpr ClockTime kStart{9, 0, 0, 0};

// From a first start through the login (the name edited on the way) to the desktop, a refresh an hour
// later, and GO!.
constexpr const char* kRoad = "type ownr\nkey Left\ntype e\nkey End\nkey Enter\n"
                              "type correct horse\nkey Enter\ntype correct horse\nkey Enter\n"
                              "mouse 225 360 left\nmouse 300 200\npolls 25\nmouse 310 210\n"
                              "clock 10:00:00.00\nmouse 635 465 left\nmouse 635 465\npolls 3\n"
                              "mouse 40 467 left\n";

TEST(Recording, ReplaysToTheSameScreenInACopyOfTheStartingFolder) {
    struct Case {
        const char* name;
        std::string script;
        bool withSecrets;
        std::vector<std::string> recordedLines; // lines the recording must hold
        std::string secret;                     // text the recording must not hold
        bool sameScreen = true;
    };
    const Case cases[] = {
        {"the road, the password as stand-ins",
         kRoad,
         false,
         {"type ownr", "type *************", "clock 10:00:00.00", "mouse 300 200", "polls 25",
          "mouse 40 467 left"},
         "correct"},
        {"the road with the secrets", kRoad, true, {"type correct horse", "key Left", "key End"}, ""},
        // A password refused for its comma, then one with blanks before it and quotes around it.
        {"refused and quoted hidden lines",
         "type owner\nkey Enter\ntype a,b\nkey Enter\ntype   \"pass\"\nkey Enter\ntype   \"pass\"\nkey "
         "Enter\n"
         "mouse 225 360 left\n"
         "mouse 40 467 left\n",
         false,
         {"type **,", "type     ****"},
         "pass"},
        // A break inside the password: the report, and the key that ends it. How much of the password
        // was typed before the break is not recorded, so the replay shows fewer *.
        {"a break in the password",
         "type owner\nkey Enter\ntype abc\nkey Ctrl+C\ntype x\n",
         false,
         {"key Ctrl+Break", "type x"},
         "abc",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder original;
        Folder copy;
        const fs::path recording = original.Io() / "recorded.txt";
        const ShellRun recorded = RunIn(original, c.script, kStart, &recording, c.withSecrets);
        ASSERT_EQ(recorded.status, 0);
        ASSERT_TRUE(recorded.last);

        const std::string text = ReadFile(recording);
        for (const std::string& line : c.recordedLines) {
            EXPECT_NE(("\n" + text).find("\n" + line + "\n"), std::string::npos) << line << " in:\n" << text;
        }
        if (!c.secret.empty()) {
            EXPECT_EQ(text.find(c.secret), std::string::npos) << text;
        }

        // Replayed without a start time of its own: the clock lines alone give the times read.
        const ShellRun replayed = RunIn(copy, text, std::nullopt);
        EXPECT_EQ(replayed.status, 0) << text;
        ASSERT_TRUE(replayed.last);
        if (c.sameScreen) {
            EXPECT_TRUE(*replayed.last == *recorded.last) << text;
            EXPECT_EQ(replayed.text, recorded.text);
        }
    }
}

TEST(Recording, ACutRecordingReplaysToItsLastInput) {
    Folder original;
    const fs::path recording = original.Io() / "recorded.txt";
    // The program still polls the desktop when the script runs out.
    const std::string road = "type owner\nkey Enter\ntype pw\nkey Enter\ntype pw\nkey Enter\n"
                             "mouse 225 360 left\nmouse 300 200\n"
                             "polls 10\nmouse 123 234\npolls 10\n";
    const ShellRun recorded = RunIn(original, road, kStart, &recording);
    ASSERT_EQ(recorded.status, -1);
    const std::string text = ReadFile(recording);
    EXPECT_TRUE(text.ends_with("mouse 123 234\npolls 10\n")) << text;

    // Cut where the recorder stood between two lines: the last one lost, as a kill leaves it.
    const std::string cut = text.substr(0, text.rfind("polls 10\n"));
    Folder copy;
    const ShellRun replayed = RunIn(copy, cut, std::nullopt);
    EXPECT_EQ(replayed.status, -1);
    ASSERT_TRUE(replayed.last);
    EXPECT_TRUE(*replayed.last == *recorded.last);
    EXPECT_TRUE(replayed.text.at(0).starts_with("MOUSE STATUS= 123 ")) << replayed.text.at(0);
    EXPECT_TRUE(replayed.text.at(0).find(" 234") != std::string::npos) << replayed.text.at(0);
}

// The recorder's lines for reads the shell's screens do not make on their own: a pause between the
// read that takes a line and a clock reading, a second reading in the same gap, keys dropped in the
// middle of typing, and a clock read before any input.
TEST(Recording, ClockLinesStandBeforeTheLineWhoseReadTheyFollow) {
    testing::TempFolder folder("brenix-record");
    const fs::path path = folder.Io() / "lines.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        script::ScriptRecorder recorder(fd, false);
        const auto read = [&](int x, int y, int buttons) {
            recorder.MouseCalled(
                3, {0, static_cast<uint16_t>(buttons), static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        };
        recorder.ClockRead({8, 0, 0, 0});
        recorder.KeyRead('a', false);
        recorder.KeyRead('b', false);
        recorder.KeysDropped();
        recorder.KeyRead('c', false);
        read(10, 20, 1);
        recorder.Paused(2005);
        recorder.ClockRead({0, 0, 1, 0}); // two seconds after midnight less the pause
        recorder.ClockRead({0, 0, 3, 0}); // the same gap: a replay reads on from the first
        read(10, 20, 1);
        read(10, 20, 1);
        recorder.MouseCalled(7, {7, 0, 0, 100}); // a new range: the next read is a mouse line
        read(10, 20, 1);
        read(11, 20, 3);
        recorder.KeyRead(keys::FunctionKey(5), false);
        recorder.Finish();
    }
    ::close(fd);
    EXPECT_EQ(ReadFile(path),
              "# here the program read the clock before its first input (08:00:00.00); a replay "
              "reads its own time there\n"
              "type ab\ntype c\n"
              "clock 23:59:59.00\nmouse 10 20 left\n"
              "polls 2\nmouse 10 20 left\nmouse 11 20 left right\nkey F5\n");
}

// Every key a recording may meet comes back from its line as the same key.
TEST(Recording, EveryKeyLineReadsBackAsItsKey) {
    std::vector<machine::KeyCode> all;
    for (int code = 1; code <= 255; ++code)
        all.push_back(static_cast<machine::KeyCode>(code));
    for (int n = 1; n <= 12; ++n)
        all.push_back(keys::FunctionKey(n));
    for (const machine::KeyCode key :
         {keys::kHome, keys::kUp, keys::kLeft, keys::kRight, keys::kEnd, keys::kDown, keys::kIns, keys::kDel,
          keys::kCtrlLeft, keys::kCtrlRight, keys::kCtrlBreak})
        all.push_back(key);
    for (const machine::KeyCode key : all) {
        const std::string line = script::TypesAsText(key)
                                     ? script::TypeLine(std::string(1, static_cast<char>(key)))
                                     : *script::KeyLine(key);
        const Result<script::Script> parsed = script::ParseScript(line);
        ASSERT_TRUE(parsed) << key << ": " << parsed.error().message;
        ASSERT_EQ(parsed->lines.size(), 1u) << line;
        EXPECT_EQ(parsed->lines[0].keys, std::vector<machine::KeyCode>{key}) << line;
    }
    EXPECT_EQ(*script::KeyLine(keys::kEnter), "key Enter");
    EXPECT_EQ(*script::KeyLine(keys::Ctrl('Q')), "key Ctrl+Q");
    EXPECT_EQ(script::KeyLine(0x100 + 1), std::nullopt);
    EXPECT_EQ(script::TypeLine("\x82t\xE9"), "type \xC3\xA9t\xCE\x98");
}

} // namespace
} // namespace brenix::record
