// Replay scripts through the script parser, and short scripts that parse through the whole shell on the
// replay host, in a folder of its own with the shipped font and an owner's account. For the run the
// script is bounded: at most kMaxRunLines lines, each polls line cut to kMaxRunPolls, and the snap and
// text lines write to fixed files in that folder, never where the script names.
//
// A parse either fails on one line, with a message that holds no control characters, or gives lines
// that hold what their commands need; a run ends or runs out of script, never anything else.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"
#include "hosts/replay/replay_host.h"
#include "script/replay_script.h"
#include "shell/shell.h"

#ifndef BRENIX_SHIPPED_FONT
#define BRENIX_SHIPPED_FONT ""
#endif

namespace brenix::fuzz {
namespace {

using script::Command;

constexpr size_t kMaxRunLines = 32;
constexpr int64_t kMaxRunPolls = 64;

// "owner" with the password "pw", hashed at the smallest limits so that logging in as the owner costs
// next to nothing; any other pair costs one hash at the usual limits.
constexpr std::string_view kOwnerAccount = "owner:$argon2id$v=19$m=8,t=1,p=1$9nMO/tUhr0dduqQ9Jy/L+Q$"
                                           "e6N5hk4WD1BgF8G/2E1lgTx566Wny/ULl7tXmFwdwJQ\n";

void CheckParse(const Result<script::Script>& result) {
    if (!result) {
        const std::string& message = result.error().message;
        Check(message.starts_with("script:") && message.size() > 9 && message[7] >= '1' && message[7] <= '9',
              "a failed parse names no line");
        for (const char ch : message) {
            const auto byte = static_cast<unsigned char>(ch);
            Check(byte >= 0x20 && byte != 0x7F, "an error message holds a control character");
        }
        return;
    }
    int previous = 0;
    for (const script::ScriptLine& line : result->lines) {
        Check(line.number > previous, "line numbers do not grow");
        previous = line.number;
        switch (line.command) {
        case Command::Type:
            Check(!line.keys.empty(), "a type line types nothing");
            for (const machine::KeyCode key : line.keys) {
                Check(key <= 0xFF, "a type line types a non-character");
            }
            break;
        case Command::Key: Check(line.keys.size() == 1, "a key line holds not one key"); break;
        case Command::Mouse: break;
        case Command::Polls:
            Check(line.polls >= 1 && line.polls <= script::kMaxPolls, "a polls count out of range");
            break;
        case Command::Clock:
            Check(line.clock.hours >= 0 && line.clock.hours <= 23 && line.clock.minutes >= 0 &&
                      line.clock.minutes <= 59 && line.clock.seconds >= 0 && line.clock.seconds <= 59 &&
                      line.clock.hundredths >= 0 && line.clock.hundredths <= 99,
                  "a clock time out of range");
            break;
        case Command::Snap:
        case Command::Text:
            Check(!line.file.empty(), "a snap or text line names no file");
            Check(line.file.front() != ' ' && line.file.front() != '\t' && line.file.back() != ' ' &&
                      line.file.back() != '\t',
                  "a file name keeps its surrounding blanks");
            break;
        }
    }
}

// The run's folder: the shipped font and the owner's account. False when there is no font to copy.
bool PrepareRunFolder(const std::string& folder) {
    static const bool haveFont = [&] {
        std::error_code error;
        const std::string_view font = BRENIX_SHIPPED_FONT;
        return !font.empty() &&
               std::filesystem::copy_file(font, folder + "/system2.qbf",
                                          std::filesystem::copy_options::overwrite_existing, error);
    }();
    if (!haveFont) return false;
    const std::string path = folder + "/accounts.dat";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot create accounts.dat");
    const bool written =
        ::write(fd, kOwnerAccount.data(), kOwnerAccount.size()) == static_cast<ssize_t>(kOwnerAccount.size());
    ::close(fd);
    if (!written) Fail("cannot write accounts.dat");
    return true;
}

void RunShell(script::Script script) {
    for (script::ScriptLine& line : script.lines) {
        line.polls = std::min(line.polls, kMaxRunPolls);
        if (line.command == Command::Snap) line.file = "frame.png";
        if (line.command == Command::Text) line.file = "screen.txt";
    }
    const std::string& folder = ScratchFolder();
    if (!PrepareRunFolder(folder)) return;
    const int outer = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (outer < 0 || ::chdir(folder.c_str()) != 0) Fail("cannot enter the scratch folder");

    replay::ReplayOptions options;
    options.startTime = ClockTime{9, 30, 0, 0};
    // The host holds the whole machine: too big for the stack.
    auto host = std::make_unique<replay::ReplayHost>(std::move(script), options);
    try {
        RunProgram(*host);
        host->FinishScript();
    } catch (const replay::OutputFailure& failure) {
        Fail(failure.what());
    } catch (const machine::HostStop&) {
        Check(host->ScriptRanOut(), "the run stopped before the script ran out");
    }

    if (::fchdir(outer) != 0) Fail("cannot leave the scratch folder");
    ::close(outer);
}

} // namespace

int FuzzReplayScript(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Result<script::Script> result = script::ParseScript(text);
    CheckParse(result);
    if (result && result->lines.size() <= kMaxRunLines) RunShell(std::move(result).value());
    return 0;
}

} // namespace brenix::fuzz
