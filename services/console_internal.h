// The console's own steps, shared by the text output, the line editor and the error report.
#pragma once

#include <cstdint>

#include "machine/keyboard.h"

namespace brenix::console {

// Rows of the current screen (30 in graphics mode, 25 in text mode); the text window that scrolls is
// every row but the last.
int Rows();
int WindowBottom();

// Paints one character cell; row and column are 1-based and must be on the screen.
void PutCell(int row, int column, uint8_t ch);
// Inverts a cell's colours from pixel row `fromLine` (0 to 15) to its bottom, for the line editor's
// block cursor. Drawing it twice removes it.
void InvertCell(int row, int column, int fromLine);
// Writes one character at the cursor, with the wait after the last column.
void PutChar(uint8_t ch);
// Moves the cursor to column 1 of the next row, scrolling the text window from its last row.
void LineEnd();
// Scrolls the text window up by one row and blanks its last row.
void ScrollUp();

// Reads one key: from the keyboard buffer, or from the host when the buffer is empty. A host's quit
// ends the program. `secret`: the key belongs to a hidden line.
machine::KeyCode ReadKey(bool secret = false);

// The end of the error report, also used by Ctrl+C in the line editor: "Hit any key to return to
// system" on the next row, a pause, the keyboard emptied, one key awaited, then the program's end.
[[noreturn]] void EndWithKeyWait();

} // namespace brenix::console
