// The replay script: one command a line, parsed whole before anything runs, so that a bad line stops
// the replay before the program has done anything.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock_time.h"
#include "base/result.h"
#include "base/secret.h"
#include "machine/keyboard.h"

namespace brenix::script {

// Where the script puts the mouse pointer and which buttons it holds down.
struct PointerState {
    int16_t x = 0;
    int16_t y = 0;
    bool left = false;
    bool right = false;

    bool operator==(const PointerState&) const = default;
};

enum class Command {
    Type,  // keys: one for each character
    Key,   // keys: the one named key
    Mouse, // pointer
    Polls, // polls
    Clock, // clock
    Snap,  // file: the screen as a PNG
    Text,  // file: the screen's text
};

// The keys of a line, in storage that is wiped as it is given back: a type line may hold a password.
struct LineKeys : std::vector<machine::KeyCode, WipingAllocator<machine::KeyCode>> {
    using vector::vector;

    friend bool operator==(const LineKeys& keys, const std::vector<machine::KeyCode>& other) {
        return std::equal(keys.begin(), keys.end(), other.begin(), other.end());
    }
};

struct ScriptLine {
    int number = 0; // 1-based line number in the script
    Command command = Command::Type;
    LineKeys keys;
    PointerState pointer;
    int64_t polls = 0;
    ClockTime clock;
    std::string file;
};

// Type, key, mouse and polls give the program input; the others are carried out as they come.
inline bool GivesInput(Command command) {
    return command == Command::Type || command == Command::Key || command == Command::Mouse ||
           command == Command::Polls;
}

struct Script {
    std::vector<ScriptLine> lines;
};

// Parses a whole script. Blank lines and lines starting with '#' are skipped; a line may end in CR LF.
// The first bad line makes the whole script unusable; its error reads "NAME:LINE: problem: line", NAME
// being `scriptName`, with control characters of the line shown as \xNN and a line of more than 80
// bytes cut to them, its length in bytes said after it.
Result<Script> ParseScript(std::string_view text, std::string_view scriptName = "script");

// The largest count a polls line takes.
constexpr int64_t kMaxPolls = INT32_MAX;

// The lines of a script as ParseScript reads them back, for writing scripts.
//
// Whether a key is written as a character of a type line: a character code with a printable form
// and no key name of its own (the Ctrl letters, Enter, Tab, Backspace and Esc are key lines).
bool TypesAsText(machine::KeyCode key);
// "type TEXT" for character codes that each TypesAsText.
std::string TypeLine(std::string_view cp437);
// "key NAME", or nothing for a key without a name.
std::optional<std::string> KeyLine(machine::KeyCode key);
std::string MouseLine(const PointerState& pointer);
std::string PollsLine(int64_t polls);
std::string ClockLine(const ClockTime& time);

} // namespace brenix::script
