// Input sequences given to the script recorder as the program's reads would give them (keys of
// visible and hidden lines, dropped keys, taken hidden lines, mouse reads and other driver calls,
// clock reads, pauses), and its recording through the script parser. Each input begins with a byte
// whose value modulo 10 picks it; the bytes after it give its values:
//   0-1 a key, 2 a key of a hidden line (one byte: a character code 0x00-0x7F or 0xA0-0xFE, an
//       extended key from a table for 0x80-0x9F, the 16-bit code in the next two bytes for 0xFF)
//   3 the keys dropped   4 a hidden line taken (its length, the value's length or 0xFF for none)
//   5 a mouse read (X and Y little-endian, the buttons)   6 the last mouse read again
//   7 another driver call (its service)   8 a clock read (hours, minutes, seconds, hundredths)
//   9 a pause (milliseconds, signed 16-bit)
//
// Every recording parses. Without secrets it is the same whatever the hidden lines' keys were, but
// for whether they broke the line off; with secrets its type, key, mouse and polls lines give back,
// in order, every key that a script can give and every mouse read.
#include <unistd.h>

#include <array>
#include <span>
#include <string>
#include <sys/mman.h>
#include <variant>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"
#include "script/script_recorder.h"

namespace brenix::fuzz {
namespace {

namespace keys = machine::keys;
using script::PointerState;

// clang-format off
constexpr std::array<machine::KeyCode, 32> kOtherKeys = {
    keys::kHome, keys::kEnd, keys::kLeft, keys::kRight, keys::kUp, keys::kDown, keys::kIns, keys::kDel,
    keys::kCtrlLeft, keys::kCtrlRight, keys::kCtrlBreak, keys::kF11, keys::kF12,
    keys::FunctionKey(1), keys::FunctionKey(2), keys::FunctionKey(5), keys::FunctionKey(10),
    keys::kEnter, keys::kEsc, keys::kTab, keys::kBackspace, keys::kCtrlC, keys::Ctrl('Q'), keys::Ctrl('Z'),
    // Codes no script line names.
    0, keys::kExtended, keys::kExtended + 1, keys::kExtended + 0xFF, 0x201, 0xFFFF, 28, 31,
};
// clang-format on

// What a script gives the program: a key, or a mouse read.
using Read = std::variant<machine::KeyCode, PointerState>;

// How the keys of hidden lines are given.
enum class Hidden { AsInput, Changed };

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data, size) {}
    bool More() const { return at_ < data_.size(); }
    uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    machine::KeyCode Key() {
        const uint8_t b = Byte();
        if (b >= 0x80 && b <= 0x9F) return kOtherKeys[b - 0x80];
        if (b == 0xFF) return Word();
        return b;
    }

private:
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

bool IsBreak(machine::KeyCode key) {
    return key == keys::kCtrlC || key == keys::kCtrlBreak;
}

bool ScriptCanGive(machine::KeyCode key) {
    return script::TypesAsText(key) || script::KeyLine(key).has_value();
}

// Gives the recorder the input's sequence; `reads` gets what a script of it gives, keys of hidden
// lines included.
void Drive(script::ScriptRecorder& recorder, const uint8_t* data, size_t size, Hidden hidden,
           std::vector<Read>& reads) {
    Reader in(data, size);
    PointerState last;
    while (in.More()) {
        const int kind = in.Byte() % 10;
        if (kind <= 2) {
            machine::KeyCode key = in.Key();
            const bool secret = kind == 2;
            if (secret && hidden == Hidden::Changed && !IsBreak(key))
                key = key == 'a' ? machine::KeyCode{'b'} : machine::KeyCode{'a'};
            if (ScriptCanGive(key)) reads.emplace_back(key);
            recorder.KeyRead(key, secret);
        } else if (kind == 3) {
            recorder.KeysDropped();
        } else if (kind == 4) {
            const size_t lineLength = in.Byte();
            const uint8_t value = in.Byte();
            recorder.HiddenLineTaken(lineLength, value == 0xFF ? std::nullopt : std::optional<size_t>(value));
        } else if (kind == 5 || kind == 6) {
            if (kind == 5) {
                last.x = static_cast<int16_t>(in.Word());
                last.y = static_cast<int16_t>(in.Word());
                const uint8_t buttons = in.Byte();
                last.left = (buttons & 1) != 0;
                last.right = (buttons & 2) != 0;
            }
            reads.emplace_back(last);
            const auto buttons = static_cast<uint16_t>((last.left ? 1 : 0) | (last.right ? 2 : 0));
            recorder.MouseCalled(3,
                                 {3, buttons, static_cast<uint16_t>(last.x), static_cast<uint16_t>(last.y)});
        } else if (kind == 7) {
            const uint16_t service = in.Byte() % 16;
            recorder.MouseCalled(service == 3 ? 7 : service, {service, 0, 0, 0});
        } else if (kind == 8) {
            const int hours = in.Byte() % 24;
            const int minutes = in.Byte() % 60;
            const int seconds = in.Byte() % 60;
            recorder.ClockRead({hours, minutes, seconds, in.Byte() % 100});
        } else {
            recorder.Paused(static_cast<int16_t>(in.Word()));
        }
    }
    recorder.Finish();
}

// A recording made in memory: its text.
std::string Record(const uint8_t* data, size_t size, bool withSecrets, Hidden hidden,
                   std::vector<Read>& reads) {
    static const int fd = [] {
        const int made = ::memfd_create("recording", 0);
        if (made < 0) Fail("memfd_create failed");
        return made;
    }();
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) Fail("cannot empty the recording");
    {
        script::ScriptRecorder recorder(fd, withSecrets);
        Drive(recorder, data, size, hidden, reads);
        if (recorder.WriteError()) Fail("the recording failed: " + recorder.WriteError()->message);
    }
    std::string text(static_cast<size_t>(::lseek(fd, 0, SEEK_CUR)), '\0');
    if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        Fail("cannot read the recording back");
    return text;
}

script::Script Parsed(const std::string& text) {
    Result<script::Script> script = script::ParseScript(text, "recording");
    if (!script) Fail("a recording does not parse: " + script.error().message);
    return std::move(script).value();
}

// What the script's input lines give, in order.
std::vector<Read> ReadsOf(const script::Script& script) {
    std::vector<Read> reads;
    PointerState pointer;
    for (const script::ScriptLine& line : script.lines) {
        if (line.command == script::Command::Type || line.command == script::Command::Key) {
            reads.insert(reads.end(), line.keys.begin(), line.keys.end());
        } else if (line.command == script::Command::Mouse) {
            pointer = line.pointer;
            reads.emplace_back(pointer);
        } else if (line.command == script::Command::Polls) {
            for (int64_t i = 0; i < line.polls; ++i)
                reads.emplace_back(pointer);
        }
    }
    return reads;
}

} // namespace

int FuzzRecorder(const uint8_t* data, size_t size) {
    std::vector<Read> reads;
    const std::string withoutSecrets = Record(data, size, false, Hidden::AsInput, reads);
    Parsed(withoutSecrets);
    Check(Record(data, size, false, Hidden::Changed, reads) == withoutSecrets,
          "a recording without secrets holds something of a hidden line's keys");

    reads.clear();
    const std::string withSecrets = Record(data, size, true, Hidden::AsInput, reads);
    Check(ReadsOf(Parsed(withSecrets)) == reads, "a recording with secrets does not give back the reads");
    return 0;
}

} // namespace brenix::fuzz
