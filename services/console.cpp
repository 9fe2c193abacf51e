// The text console: 8 x 16 character cells on the graphics screen (80 x 30), or the text-mode screen
// (80 x 25) before the graphics mode is set and after the program ends.
#include <algorithm>
#include <span>
#include <string>

#include "machine/charset.h"
#include "services/console_internal.h"
#include "services/run_time.h"

namespace brenix {
namespace console {
namespace {

constexpr int kColumns = 80;

bool Graphics() {
    return Context().machine.display.mode == machine::DisplayMode::Graphics;
}

// Rows 2 to `rows` of a screen of `rowSize` bytes a row move up one, and row `rows` is left `blank`.
void ScrollRowsUp(std::span<uint8_t> screen, size_t rowSize, int rows, uint8_t blank) {
    const std::span<uint8_t> window = screen.first(rowSize * static_cast<size_t>(rows));
    const std::span<uint8_t> below = window.subspan(rowSize);
    std::copy(below.begin(), below.end(), window.begin());
    const std::span<uint8_t> last = window.last(rowSize);
    std::fill(last.begin(), last.end(), blank);
}

} // namespace

int Rows() {
    return Graphics() ? 30 : machine::Display::kTextRows;
}
int WindowBottom() {
    return Rows() - 1;
}

void PutCell(int row, int column, uint8_t ch) {
    RunContext& context = Context();
    machine::Display& display = context.machine.display;
    if (!Graphics()) {
        display.TextAt(row - 1, column - 1) = ch;
        ++display.generation;
        context.host.TextOutput(std::string_view(reinterpret_cast<const char*>(&ch), 1));
        return;
    }
    const auto& glyph = machine::kCharset[ch];
    const int x0 = (column - 1) * 8;
    const int y0 = (row - 1) * 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x)
            display.At(x0 + x, y0 + y) = (glyph[y] & (0x80 >> x)) ? 15 : 0;
    }
    display.PixelsChanged(y0, y0 + 15);
}

void InvertCell(int row, int column, int fromLine) {
    machine::Display& display = Context().machine.display;
    if (!Graphics()) return; // the text mode's cursor is the hardware's own
    const int x0 = (column - 1) * 8;
    const int y0 = (row - 1) * 16;
    for (int y = fromLine; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t& pixel = display.At(x0 + x, y0 + y);
            pixel = static_cast<uint8_t>(pixel ^ 15);
        }
    }
    display.PixelsChanged(y0 + fromLine, y0 + 15);
}

void ScrollUp() {
    RunContext& context = Context();
    machine::Display& display = context.machine.display;
    const int bottom = WindowBottom();
    if (Graphics()) {
        ScrollRowsUp(display.pixels, static_cast<size_t>(machine::Display::kWidth) * 16, bottom, 0);
        display.PixelsChanged(0, bottom * 16 - 1);
    } else {
        ScrollRowsUp(display.text, kColumns, bottom, ' ');
        ++display.generation;
    }
}

void LineEnd() {
    RunContext& context = Context();
    if (context.cursorRow >= WindowBottom()) {
        ScrollUp();
        context.cursorRow = WindowBottom();
    } else {
        ++context.cursorRow;
    }
    context.cursorColumn = 1;
    if (!Graphics()) context.host.TextOutput("\n");
}

void PutChar(uint8_t ch) {
    RunContext& context = Context();
    if (context.cursorColumn > kColumns) LineEnd();
    PutCell(context.cursorRow, context.cursorColumn, ch);
    ++context.cursorColumn;
}

machine::KeyCode ReadKey(bool secret) {
    RunContext& context = Context();
    for (;;) {
        if (const auto key = context.machine.keyboard.Pop()) {
            if (context.machine.observer != nullptr) context.machine.observer->KeyRead(*key, secret);
            return *key;
        }
        if (context.host.WaitForKey() == machine::HostAnswer::Quit) EndProgram();
    }
}

} // namespace console

namespace {

constexpr int kZoneWidth = 14;

// One item of output: a line end first when it does not fit in what is left of the row.
void WriteItem(std::string_view text) {
    RunContext& context = Context();
    const int left = 81 - context.cursorColumn;
    if (static_cast<int>(text.size()) > left && context.cursorColumn != 1) console::LineEnd();
    for (const char ch : text)
        console::PutChar(static_cast<uint8_t>(ch));
}

void WriteEnding(TextEnding ending) {
    RunContext& context = Context();
    switch (ending) {
    case TextEnding::None: break;
    case TextEnding::LineEnd: console::LineEnd(); break;
    case TextEnding::NextZone: {
        const int blanks = kZoneWidth - (context.cursorColumn - 1) % kZoneWidth;
        // From column 57 on, the next zone and its 14 columns would not fit: a line end instead.
        if (context.cursorColumn + blanks + kZoneWidth > 81) {
            console::LineEnd();
        } else {
            for (int i = 0; i < blanks; ++i)
                console::PutChar(' ');
        }
        break;
    }
    }
}

} // namespace

void SetTextCursor(int16_t row, int16_t column, CallSite site) {
    RunContext& context = Context();
    if (row < 1 || row > console::Rows() || column < 1 || column > 80) {
        RaiseError(RunError::IllegalFunctionCall, site);
    }
    context.cursorRow = row;
    context.cursorColumn = column;
}

void WriteText(std::string_view text, TextEnding ending) {
    WriteItem(text);
    WriteEnding(ending);
}

void WriteNumber(int16_t n, TextEnding ending) {
    std::string text = n < 0 ? "-" : " ";
    text += std::to_string(n < 0 ? -static_cast<int>(n) : static_cast<int>(n));
    text += ' ';
    WriteItem(text);
    WriteEnding(ending);
}

} // namespace brenix
