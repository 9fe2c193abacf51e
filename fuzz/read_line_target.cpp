// Key sequences through ReadLine. The first byte chooses the screen (graphics or text mode), whether the
// line is hidden, the prompt and the cell the line starts at; every further byte is a key, mapped so
// that the editing keys are as likely as characters:
//   0x00-0x7F  that character code (Enter, Esc, Tab, Backspace and the Ctrl letters among them)
//   0x80-0x9F  an extended key or Ctrl+Break from a table
//   0xA0-0xFE  that character code
//   0xFF       the 16-bit code in the next two bytes, little-endian
// Every value returned holds at most 255 bytes and leaves the cursor on the screen.
#include <array>
#include <span>
#include <string>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"
#include "services/console_internal.h"

namespace brenix::fuzz {
namespace {

namespace keys = machine::keys;

// The editing keys come twice, so that they are likelier than the rest.
// clang-format off
constexpr std::array<machine::KeyCode, 32> kOtherKeys = {
    keys::kHome, keys::kEnd, keys::kLeft, keys::kRight, keys::kUp, keys::kDown, keys::kIns, keys::kDel,
    keys::kCtrlLeft, keys::kCtrlRight, keys::kCtrlBreak,
    keys::FunctionKey(1), keys::FunctionKey(2), keys::FunctionKey(10), keys::kF11, keys::kF12,
    // Extended codes no key of the editor means, and codes past the named ones.
    keys::kExtended, keys::kExtended + 1, keys::kExtended + 0x49, keys::kExtended + 0x51,
    keys::kExtended + 0x77, keys::kExtended + 0x84, keys::kExtended + 0xFF, 0x201, 0xFFFF,
    keys::kLeft, keys::kRight, keys::kHome, keys::kEnd, keys::kDel, keys::kIns, keys::kCtrlLeft,
};
// clang-format on

std::deque<machine::KeyCode> KeysOf(std::span<const uint8_t> bytes) {
    std::deque<machine::KeyCode> list;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0x80 && b <= 0x9F) {
            list.push_back(kOtherKeys[b - 0x80]);
        } else if (b == 0xFF) {
            if (i + 2 >= bytes.size()) break;
            list.push_back(static_cast<machine::KeyCode>(bytes[i + 1] | bytes[i + 2] << 8));
            i += 2;
        } else {
            list.push_back(b);
        }
    }
    return list;
}

// A prompt that with its "? " fills the row, so that the line starts waiting after the last column.
const std::string kLongPrompt(78, 'P');

} // namespace

int FuzzReadLine(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    if (input.empty()) return 0;
    const uint8_t setup = input[0];
    const bool graphics = (setup & 0x01) == 0;
    const bool hidden = (setup & 0x02) != 0;
    const int promptChoice = (setup >> 2) & 0x03;
    const int rowChoice = (setup >> 4) & 0x03;
    const int columnChoice = (setup >> 6) & 0x03;

    FuzzHost& host = SharedHost();
    host.keys = KeysOf(input.subspan(1));
    RunInProgram(host, [&] {
        if (graphics) SetScreenMode(kScreenMode640x480);
        RunContext& context = Context();
        const int rows = console::Rows();
        // The last rows (the key line's among them) and the last columns are where a line runs off.
        const std::array<int, 4> startRows = {1, rows / 2, rows - 1, rows};
        const std::array<int, 4> startColumns = {1, 40, 80, 81};
        context.cursorRow = startRows[rowChoice];
        context.cursorColumn = startColumns[columnChoice];
        const std::array<std::string_view, 4> prompts = {"", "Name", "Password", kLongPrompt};
        for (;;) {
            const auto value = ReadLine(prompts[promptChoice], hidden);
            Check(value.size() <= 255, "ReadLine returned more than 255 bytes");
            Check(context.cursorRow >= 1 && context.cursorRow <= console::Rows(),
                  "cursor row off the screen");
            Check(context.cursorColumn >= 1 && context.cursorColumn <= 81, "cursor column off the screen");
        }
    });
    return 0;
}

} // namespace brenix::fuzz
