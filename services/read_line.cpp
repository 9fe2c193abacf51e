// The console line editor: a prompt, then one line edited in place on the text grid, then the value
// taken from it.
#include <algorithm>
#include <string>

#include "base/line_typing.h"
#include "base/secret.h"
#include "services/console_internal.h"
#include "services/run_time.h"

namespace brenix {
namespace {

namespace keys = machine::keys;

constexpr size_t kMaxLine = kMaxLineLength;
constexpr int kColumns = 80;
constexpr int kTabWidth = 8;

struct Cell {
    int row;
    int column;
};

// One line being edited. Its cell i stands at linear position startColumn - 1 + i counted from the
// start of startRow, so the line runs on across rows; startColumn may be 81 when the prompt filled its
// row.
struct LineEdit {
    bool hidden = false;
    SecretString line;
    size_t point = 0; // the insertion point, 0 to line.size()
    bool insert = false;
    int startRow = 1;
    int startColumn = 1;
    // What the editor last painted in the line's cells ('*' for a hidden line), so that a key only
    // repaints the cells it changed.
    SecretString shown;
};

Cell CellOf(const LineEdit& edit, size_t index) {
    const int linear = edit.startColumn - 1 + static_cast<int>(index);
    return {edit.startRow + linear / kColumns, linear % kColumns + 1};
}

bool OnScreen(Cell cell) {
    return cell.row >= 1 && cell.row <= console::Rows();
}

// Scrolls the text window until the last character and the insertion point are inside it. A line begun
// below the window (on the key line's row) does not scroll; what falls past the screen is not shown.
void KeepInWindow(LineEdit& edit) {
    const int bottom = console::WindowBottom();
    if (edit.startRow > bottom) return;
    const size_t last = edit.line.empty() ? 0 : std::max(edit.line.size() - 1, edit.point);
    while (CellOf(edit, last).row > bottom && edit.startRow > 1) {
        console::ScrollUp();
        --edit.startRow;
    }
}

void PaintCell(const LineEdit& edit, size_t index, uint8_t ch) {
    const Cell cell = CellOf(edit, index);
    if (OnScreen(cell)) console::PutCell(cell.row, cell.column, ch);
}

void Repaint(LineEdit& edit) {
    KeepInWindow(edit);
    SecretString now = edit.hidden ? SecretString(edit.line.size(), '*') : edit.line;
    for (size_t i = 0; i < now.size(); ++i) {
        if (i >= edit.shown.size() || edit.shown[i] != now[i]) {
            PaintCell(edit, i, static_cast<uint8_t>(now[i]));
        }
    }
    for (size_t i = now.size(); i < edit.shown.size(); ++i)
        PaintCell(edit, i, ' ');
    edit.shown = std::move(now);
}

// The block cursor at the insertion point: the whole cell in overwrite mode, its lower half in insert
// mode. Inverting again removes it.
void ToggleCursor(const LineEdit& edit) {
    const Cell cell = CellOf(edit, edit.point);
    if (OnScreen(cell)) console::InvertCell(cell.row, cell.column, edit.insert ? 8 : 0);
}

// Puts `text` at the insertion point, inserting or overwriting by mode. A text that would make the line
// longer than it may be rings the bell and is dropped whole.
void Enter(LineEdit& edit, std::string_view text) {
    SecretString& line = edit.line;
    const size_t grown =
        edit.insert ? line.size() + text.size() : std::max(line.size(), edit.point + text.size());
    if (grown > kMaxLine) {
        Context().host.Bell();
        return;
    }
    if (edit.insert) {
        line.insert(edit.point, text);
    } else {
        line.replace(edit.point, std::min(text.size(), line.size() - edit.point), text);
    }
    edit.point += text.size();
}

bool IsWordCharacter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

size_t PreviousWordStart(const SecretString& line, size_t point) {
    while (point > 0 && !IsWordCharacter(line[point - 1]))
        --point;
    while (point > 0 && IsWordCharacter(line[point - 1]))
        --point;
    return point;
}

size_t NextWordStart(const SecretString& line, size_t point) {
    while (point < line.size() && IsWordCharacter(line[point]))
        ++point;
    while (point < line.size() && !IsWordCharacter(line[point]))
        ++point;
    return point;
}

// The key line on the screen's last row has no texts here: showing or hiding it leaves the row blank.
void ToggleKeyLine(LineEdit& edit) {
    RunContext& context = Context();
    context.keyLineShown = !context.keyLineShown;
    const int row = console::Rows();
    for (int column = 1; column <= kColumns; ++column)
        console::PutCell(row, column, ' ');
    edit.shown.clear(); // the line may have had cells on that row
}

// Puts the text cursor just after the line's last character (at the line's start when it is empty),
// on the screen.
void CursorAfterLine(const LineEdit& edit) {
    RunContext& context = Context();
    Cell end{edit.startRow, edit.startColumn};
    if (!edit.line.empty()) {
        const Cell last = CellOf(edit, edit.line.size() - 1);
        end = {last.row, last.column + 1};
    }
    if (end.row > console::Rows()) end = {console::Rows(), kColumns + 1};
    context.cursorRow = end.row;
    context.cursorColumn = end.column;
}

enum class KeyResult { Editing, LineDone, Break };

KeyResult HandleKey(LineEdit& edit, machine::KeyCode key) {
    SecretString& line = edit.line;
    if (key == keys::kEnter) return KeyResult::LineDone;
    if (key == keys::kCtrlC || key == keys::kCtrlBreak) return KeyResult::Break;
    if ((key >= 32 && key <= 255) || IsEnteredControl(key)) {
        const char typed = static_cast<char>(key);
        Enter(edit, std::string_view(&typed, 1));
        return KeyResult::Editing;
    }
    if (keys::IsFunctionKey(key)) return KeyResult::Editing;
    switch (key) {
    case keys::kBackspace:
        if (edit.point > 0) line.erase(--edit.point, 1);
        break;
    case keys::kDel:
        if (edit.point < line.size()) line.erase(edit.point, 1);
        break;
    case keys::kEsc:
        line.clear();
        edit.point = 0;
        break;
    case keys::kTab: Enter(edit, std::string_view("        ", kTabWidth - edit.point % kTabWidth)); break;
    case keys::kHome: edit.point = 0; break;
    case keys::kEnd: edit.point = line.size(); break;
    case keys::kLeft:
        if (edit.point > 0) --edit.point;
        break;
    case keys::kRight:
        if (edit.point < line.size()) ++edit.point;
        break;
    case keys::kCtrlLeft: edit.point = PreviousWordStart(line, edit.point); break;
    case keys::kCtrlRight: edit.point = NextWordStart(line, edit.point); break;
    case keys::kIns: edit.insert = !edit.insert; break;
    case keys::Ctrl('T'): ToggleKeyLine(edit); break;
    default: Context().host.Bell(); break;
    }
    return KeyResult::Editing;
}

// Edits one line from the cursor on. Enter leaves the cursor at column 1 of the row below the line;
// Ctrl+C or Ctrl+Break ends the program (and the edit's strings wipe themselves as it unwinds).
SecretString EditLine(bool hidden) {
    RunContext& context = Context();
    LineEdit edit;
    edit.hidden = hidden;
    edit.line.reserve(kMaxLine); // one buffer for the whole edit: the line is never moved while typed
    edit.startRow = context.cursorRow;
    edit.startColumn = context.cursorColumn;
    for (;;) {
        Repaint(edit);
        ToggleCursor(edit);
        const machine::KeyCode key = console::ReadKey(edit.hidden);
        ToggleCursor(edit);
        switch (HandleKey(edit, key)) {
        case KeyResult::Editing: break;
        case KeyResult::LineDone:
            CursorAfterLine(edit);
            console::LineEnd();
            return std::move(edit.line);
        case KeyResult::Break:
            CursorAfterLine(edit);
            WriteText("*Break*", TextEnding::None);
            console::EndWithKeyWait();
        }
    }
}

} // namespace

SecretString ReadLine(std::string_view prompt, bool hidden, CallSite) {
    std::string promptText(prompt);
    promptText += "? ";
    for (;;) {
        WriteText(promptText, TextEnding::None);
        const SecretString line = EditLine(hidden);
        Result<SecretString> value = LineValue(line);
        if (machine::InputObserver* observer = Context().machine.observer; hidden && observer != nullptr) {
            observer->HiddenLineTaken(line.size(),
                                      value ? std::optional<size_t>(value->size()) : std::nullopt);
        }
        if (value) return std::move(value).value();
        console::LineEnd();
        WriteText("Redo from start", TextEnding::LineEnd);
    }
}

} // namespace brenix
