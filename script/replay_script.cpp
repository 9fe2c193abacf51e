#include "script/replay_script.h"

#include <charconv>
#include <cstdio>

#include "base/cp437.h"
#include "base/escape_text.h"

namespace brenix::script {
namespace {

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (;;) {
        text = TrimLeft(text);
        if (text.empty()) return words;
        size_t end = 0;
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

// A whole decimal number, with an optional minus sign, and nothing else.
std::optional<int64_t> Number(std::string_view word) {
    int64_t value = 0;
    if (word.empty() || word.front() == '+') return std::nullopt;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Exactly two decimal digits.
std::optional<int> TwoDigits(std::string_view text) {
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
        return std::nullopt;
    }
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// HH:MM:SS.hh, or HH:MM:SS for a whole second.
std::optional<ClockTime> ClockValue(std::string_view text) {
    if (text.size() != 8 && text.size() != 11) return std::nullopt;
    if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) return std::nullopt;
    const auto hours = TwoDigits(text.substr(0, 2));
    const auto minutes = TwoDigits(text.substr(3, 2));
    const auto seconds = TwoDigits(text.substr(6, 2));
    const auto hundredths = text.size() == 11 ? TwoDigits(text.substr(9, 2)) : std::optional<int>(0);
    if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
    if (*hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
    return ClockTime{*hours, *minutes, *seconds, *hundredths};
}

// Messages quote at most this many bytes of a line, and of a word within it, so that a huge line makes
// a short message.
constexpr size_t kShownLineBytes = 80;
constexpr size_t kShownWordBytes = 24;

// The first `limit` bytes of `text`, cut back to the start of a UTF-8 character, and "..." where cut.
std::string Shortened(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t end = limit;
    for (int back = 0; back < 3 && end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80; ++back) {
        --end;
    }
    return std::string(text.substr(0, end)) + "...";
}

std::string QuotedWord(std::string_view word) {
    return "\"" + Shortened(word, kShownWordBytes) + "\"";
}

// Parses one line that is neither blank nor a comment; the error is the problem with the line.
Result<ScriptLine> ParseLine(std::string_view text, int number) {
    ScriptLine line;
    line.number = number;
    text = TrimLeft(text);
    size_t wordEnd = 0;
    while (wordEnd < text.size() && !IsBlank(text[wordEnd])) {
        ++wordEnd;
    }
    const std::string_view command = text.substr(0, wordEnd);
    const std::string_view rest = text.substr(wordEnd);
    const std::vector<std::string_view> args = Words(rest);

    if (command == "type") {
        // Everything after the one blank is typed, blanks included.
        if (rest.size() < 2 || rest[0] != ' ') return Error{"type needs the text to type after one blank"};
        Result<std::string> cp437 = Utf8ToCp437(rest.substr(1));
        if (!cp437) return Error{"cannot type " + cp437.error().message};
        // It may be a password: out of the plain string, which is wiped, into the line's wiped keys.
        const SecretString typed = TakeSecret(*cp437);
        line.command = Command::Type;
        line.keys.reserve(typed.size());
        for (const char ch : typed) {
            line.keys.push_back(static_cast<uint8_t>(ch));
        }
        return line;
    }
    if (command == "key") {
        if (args.size() != 1) return Error{"key needs one key name, such as Enter, F1, Ctrl+C or Ctrl+Left"};
        const auto key = machine::keys::FromName(args[0]);
        if (!key) return Error{"unknown key name " + QuotedWord(args[0])};
        line.command = Command::Key;
        line.keys.push_back(*key);
        return line;
    }
    if (command == "mouse") {
        if (args.size() < 2 || args.size() > 4) {
            return Error{"mouse needs X Y and then optionally left and right"};
        }
        const auto x = Number(args[0]);
        const auto y = Number(args[1]);
        if (!x || !y || *x < INT16_MIN || *x > INT16_MAX || *y < INT16_MIN || *y > INT16_MAX) {
            return Error{"mouse needs whole numbers from -32768 to 32767 for X and Y"};
        }
        line.command = Command::Mouse;
        line.pointer.x = static_cast<int16_t>(*x);
        line.pointer.y = static_cast<int16_t>(*y);
        for (size_t i = 2; i < args.size(); ++i) {
            bool& button = args[i] == "left" ? line.pointer.left : line.pointer.right;
            if ((args[i] != "left" && args[i] != "right") || button) {
                return Error{"mouse takes each of the buttons left and right at most once, not " +
                             QuotedWord(args[i])};
            }
            button = true;
        }
        return line;
    }
    if (command == "polls") {
        const auto count = args.size() == 1 ? Number(args[0]) : std::nullopt;
        if (!count || *count < 1 || *count > kMaxPolls) {
            return Error{"polls needs a count from 1 to " + std::to_string(kMaxPolls)};
        }
        line.command = Command::Polls;
        line.polls = *count;
        return line;
    }
    if (command == "clock") {
        const auto time = args.size() == 1 ? ClockValue(args[0]) : std::nullopt;
        if (!time) return Error{"clock needs a time of day as HH:MM:SS.hh, such as 09:30:00.00"};
        line.command = Command::Clock;
        line.clock = *time;
        return line;
    }
    if (command == "snap" || command == "text") {
        // The rest of the line names the file, so that a name may hold blanks.
        const std::string_view file = TrimRight(TrimLeft(rest));
        if (file.empty()) return Error{std::string(command) + " needs a file name"};
        line.command = command == "snap" ? Command::Snap : Command::Text;
        line.file = file;
        return line;
    }
    return Error{"unknown command " + QuotedWord(command) +
                 " (the commands are type, key, mouse, polls, clock, snap and text)"};
}

// "NAME:LINE: problem: line". The line is shown once, as it stands, with control characters made visible
// so that they cannot act on the terminal the message goes to; a long one is cut, with its length said.
Error LineError(std::string_view scriptName, int number, std::string_view line, const std::string& problem) {
    std::string shown = Shortened(line, kShownLineBytes);
    if (line.size() > kShownLineBytes) {
        shown += " (the line is " + std::to_string(line.size()) + " bytes long)";
    }
    return Error{std::string(scriptName) + ":" + std::to_string(number) + ": " +
                 EscapeControls(problem + ": " + shown)};
}

} // namespace

Result<Script> ParseScript(std::string_view text, std::string_view scriptName) {
    Script script;
    int number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view raw = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view content = TrimLeft(raw);
        if (content.empty() || content.front() == '#') continue;

        Result<ScriptLine> line = ParseLine(raw, number);
        if (!line) return LineError(scriptName, number, raw, line.error().message);
        script.lines.push_back(std::move(line).value());
    }
    return script;
}

bool TypesAsText(machine::KeyCode key) {
    return key >= 1 && key <= 255 && !machine::keys::Name(key);
}

std::string TypeLine(std::string_view cp437) {
    return "type " + Cp437ToUtf8(cp437);
}

std::optional<std::string> KeyLine(machine::KeyCode key) {
    const std::optional<std::string> name = machine::keys::Name(key);
    if (!name) return std::nullopt;
    return "key " + *name;
}

std::string MouseLine(const PointerState& pointer) {
    std::string line = "mouse " + std::to_string(pointer.x) + " " + std::to_string(pointer.y);
    if (pointer.left) line += " left";
    if (pointer.right) line += " right";
    return line;
}

std::string PollsLine(int64_t polls) {
    return "polls " + std::to_string(polls);
}

std::string ClockLine(const ClockTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "clock %02d:%02d:%02d.%02d", time.hours, time.minutes, time.seconds,
                  time.hundredths);
    return text;
}

} // namespace brenix::script
