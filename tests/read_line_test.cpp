/*
 * Feeds scripted key presses to ReadLine on a simulated host and checks the returned text, the
 * drawn screen, the bell count and the cursor. Keys are queued on a TestHost before the run; a
 * lambda given to RunInProgram then places the cursor, calls ReadLine and copies results out
 * through references. Edit packages that path for a single call, with Keys translating the script,
 * while tests that need extra set-up or snapshots at key waits build the run themselves. The
 * closing LineTyping tests go the other way: they ask for a line to type and pass it through
 * Delivered to see whether ReadLine gives the value back.
 */
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/line_typing.h"
#include "machine/charset.h"
#include "machine/screen_text.h"
#include "services/run_time.h"
#include "support/test_host.h"

namespace brenix {
namespace {

using machine::KeyCode;
using testing::RunInProgram;
using testing::TestHost;
namespace keys = machine::keys;

// Keys as a script: characters stand for themselves, "{Name}" for a named key ("{Left}", "{Ctrl+A}").
std::vector<KeyCode> Keys(std::string_view script) {
    // An opening brace always starts a key name here, so a script needs a matching closing brace
    // for each one and cannot type a literal "{". Tests that need raw characters use host.Type
    // instead.
    std::vector<KeyCode> out;
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '{') {
            const size_t close = script.find('}', i);
            // For "{Left}" at i = 0, close is 5 and the name is the 4 characters from index 1,
            // "Left".
            const auto key = keys::FromName(script.substr(i + 1, close - i - 1));
            // ADD_FAILURE marks the test failed but does not leave the function, which is why the
            // push below needs a fallback code for an unknown name.
            if (!key) ADD_FAILURE() << "no key named " << script.substr(i + 1, close - i - 1);
            out.push_back(key.value_or(0));
            // Leaves i on the closing brace; the loop's increment then steps to the character
            // after it.
            i = close;
        } else {
            // The cast comes first because char may be signed: codes 128 to 255 would otherwise
            // turn negative before widening to a KeyCode.
            out.push_back(static_cast<uint8_t>(script[i]));
        }
    }
    return out;
}

// The defaults describe a run that ended inside ReadLine: the lambda in Edit never reaches its
// assignments, so `returned` stays false and the value stays empty.
struct Edited {
    int exitCode = -1;
    bool returned = false;
    std::string value;
    int cursorRow = 0;
    int cursorColumn = 0;
};

// Runs one ReadLine from (row, column) on the graphics screen with the keys given; the run then ends.
Edited Edit(TestHost& host, std::string_view script, bool hidden = false, int16_t row = 1, int16_t column = 1,
            std::string_view prompt = "") {
    // Script keys are appended to whatever the host already holds, so keys queued earlier are read
    // first. Delivered relies on this when it passes an empty script.
    Edited result;
    for (const KeyCode key : Keys(script))
        host.keys.push_back(key);
    result.exitCode = RunInProgram(host, [&] {
        SetTextCursor(row, column);
        result.value = ReadLine(prompt, hidden);
        // Set only once ReadLine has come back, which separates a returned empty line from a run
        // that was ended by a break or ran out of keys.
        result.returned = true;
        result.cursorRow = Context().cursorRow;
        result.cursorColumn = Context().cursorColumn;
    });
    return result;
}

// Whether a cell holds the character's pixels, inverted from pixel row `invertedFrom` down (16: not at
// all).
bool CellShows(const machine::Display& display, int row, int column, uint8_t code, int invertedFrom = 16) {
    // A glyph is 16 bytes, one per pixel row, with bit 0x80 as the leftmost pixel. Set pixels are
    // expected in colour 15 and clear ones in colour 0.
    const auto& glyph = machine::kCharset[code];
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            int expected = (glyph[y] & (0x80 >> x)) ? 15 : 0;
            // XOR with 15 swaps 0 and 15, so an inverted part must match exactly too. With
            // invertedFrom 0 the whole cell is inverted, with 8 only its lower half.
            if (y >= invertedFrom) expected ^= 15;
            // Rows and columns count from 1 and pixels from 0: column 3 of row 1 covers x 16 to 23
            // and y 0 to 15.
            if (display.At((column - 1) * 8 + x, (row - 1) * 16 + y) != expected) return false;
        }
    }
    return true;
}

// Rows `first` to `last` (1-based) of a screen's text as one run of 80-column text.
std::string Rows(const std::vector<std::string>& text, int first, int last) {
    std::string run;
    for (int row = first; row <= last; ++row) {
        // at() throws when the screen has fewer rows than asked for, so a wrong range ends the
        // test instead of reading past the vector.
        std::string r = text.at(static_cast<size_t>(row - 1));
        // Padding to the full width keeps a wrapped line contiguous, since screen rows come
        // without their trailing blanks. Five rows therefore give exactly 400 characters.
        r.resize(80, ' ');
        run += r;
    }
    return run;
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    // An all-blank string has no first character to keep, and substr would throw if given npos as
    // its start.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Every case gets a fresh host, so row 1 starts empty and the bell count starts at zero. For the
// Tab cases, the position decides the width: after "abcdefg" one blank reaches column 8, after
// "abcdefgh" eight are needed to reach 16. In overwrite mode those blanks replace characters, so
// Tab at position 1 of "abcdefghij" covers b to h and leaves "a", seven blanks and "ij".
TEST(ReadLine, EditingKeys) {
    // Kept as an array because the text holds a zero byte: sizeof less one counts past that byte
    // and drops only the terminator.
    constexpr char kRinging[] = "a\x1c\x1d\x1e\x1f\0b{Enter}"; // codes 28-31 and 0
    const struct {
        // A std::string rather than a pointer, so that the case with the embedded zero byte keeps
        // its full length.
        std::string keys;
        const char* value; // also what row 1 shows after "? " (trailing blanks aside)
        int bells;
    } cases[] = {
        {"abc{Enter}", "abc", 0},
        {"{Enter}", "", 0},
        // overwrite mode first, Ins toggles insert mode
        {"abc{Home}X{Enter}", "Xbc", 0},
        {"ab{Left}XYZ{Enter}", "aXYZ", 0},
        {"abc{Home}{Ins}X{Enter}", "Xabc", 0},
        {"abc{Home}{Ins}{Ins}X{Enter}", "Xbc", 0},
        {"abcd{Left}{Left}{Ins}XY{Enter}", "abXYcd", 0},
        // deleting; freed cells are blanked
        {"abc{Backspace}{Enter}", "ab", 0},
        {"abc{Ctrl+H}{Ctrl+H}{Enter}", "a", 0},
        {"abcd{Left}{Left}{Backspace}{Enter}", "acd", 0},
        {"abc{Home}{Backspace}{Enter}", "abc", 0},
        {"abcd{Home}{Del}{Enter}", "bcd", 0},
        {"abcd{Left}{Left}{Del}{Del}{Enter}", "ab", 0},
        {"abc{Del}{Enter}", "abc", 0},
        {"abc{Esc}{Enter}", "", 0},
        {"abc{Left}{Esc}xy{Enter}", "xy", 0},
        // moving
        {"abc{Home}{End}d{Enter}", "abcd", 0},
        {"ab{Home}{Left}X{Enter}", "Xb", 0},
        {"ab{Right}c{Enter}", "abc", 0},
        {"abc{Home}{Right}X{Enter}", "aXc", 0},
        {"one two{Ctrl+Left}X{Enter}", "one Xwo", 0},
        {"ab-cd ef{Ctrl+Left}{Ctrl+Left}{Ins}X{Enter}", "ab-Xcd ef", 0},
        {"ab cd{Ctrl+Left}{Ctrl+Left}{Ctrl+Left}X{Enter}", "Xb cd", 0},
        {"one two{Home}{Ctrl+Right}X{Enter}", "one Xwo", 0},
        {"a1 -- b2{Home}{Ctrl+Right}{Ins}X{Enter}", "a1 -- Xb2", 0},
        {"one two{Home}{Ctrl+Right}{Ctrl+Right}X{Enter}", "one twoX", 0},
        // Tab: blanks to the next multiple of 8, at least one, by mode
        {"a{Tab}b{Enter}", "a       b", 0},
        {"abcdefgh{Ctrl+I}b{Enter}", "abcdefgh        b", 0},
        {"abcdefg{Tab}b{Enter}", "abcdefg b", 0},
        {"abcdefghij{Home}{Right}{Tab}{Enter}", "a       ij", 0},
        {"abc{Home}{Right}{Ins}{Tab}{Enter}", "a       bc", 0},
        // keys without an editing meaning
        {"a{F1}{F5}{F10}{F11}{F12}b{Enter}", "ab", 0},
        {"a{Up}{Down}b{Enter}", "ab", 2},
        {"a{Ctrl+B}{Ctrl+E}{Ctrl+F}{Ctrl+G}{Ctrl+J}{Ctrl+K}{Ctrl+L}b{Enter}", "ab", 7},
        {"a{Ctrl+N}{Ctrl+R}{Ctrl+U}b{Enter}", "ab", 3},
        {std::string(kRinging, sizeof kRinging - 1), "ab", 5},
        // Enter (also Ctrl+M) takes the whole line wherever the insertion point is
        {"abc{Home}{Ctrl+M}", "abc", 0},
    };
    for (const auto& c : cases) {
        TestHost host;
        const Edited edited = Edit(host, c.keys);
        ASSERT_TRUE(edited.returned) << c.keys;
        EXPECT_EQ(edited.value, c.value) << c.keys;
        // An empty value is expected as "?" alone, because trimming also takes the blank that
        // follows the question mark.
        EXPECT_EQ(host.Row(1), TrimBlanks(std::string("? ") + c.value)) << c.keys;
        EXPECT_EQ(host.bells, c.bells) << c.keys;
    }
}

// Left puts the insertion point on "b" before the key under test. The X then proves that nothing
// changed: a moved cursor would put it elsewhere, and a switch to insert mode would give "aXb"
// instead of "aX".
TEST(ReadLine, OtherExtendedKeysRingAndChangeNothing) {
    for (const KeyCode key : {KeyCode{keys::kExtended + 1}, KeyCode{keys::kExtended + 73},
                              KeyCode{keys::kExtended + 255}, KeyCode{0x1FF}, KeyCode{0xFFFF}}) {
        TestHost host;
        host.Type("ab");
        host.Press({keys::kLeft, key, 'X', keys::kEnter});
        std::string value;
        RunInProgram(host, [&] { value = ReadLine("", false); });
        EXPECT_EQ(value, "aX") << key;
        EXPECT_EQ(host.bells, 1) << key;
    }
}

TEST(ReadLine, ControlCharactersAreEnteredAndDrawnAsGlyphs) {
    // The codes 1, 4, 15, 16, 17, 19 and 22 to 26, in the order of the Ctrl keys in the script
    // below. Other control codes edit, ring or end the input.
    const std::string controls = "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a";
    TestHost host;
    const Edited edited =
        Edit(host, "{Ctrl+A}{Ctrl+D}{Ctrl+O}{Ctrl+P}{Ctrl+Q}{Ctrl+S}{Ctrl+V}{Ctrl+W}{Ctrl+X}{Ctrl+Y}{Ctrl+Z}"
                   "{Enter}");
    EXPECT_EQ(edited.value, controls);
    EXPECT_EQ(host.bells, 0);
    for (size_t i = 0; i < controls.size(); ++i) {
        // Typing starts in column 3, after the question mark and its blank. Pixels are compared so
        // that the drawn glyph itself is checked, not just the stored code.
        EXPECT_TRUE(CellShows(host.Screen(), 1, 3 + static_cast<int>(i), static_cast<uint8_t>(controls[i])))
            << "code " << int(controls[i]);
    }
}

TEST(ReadLine, HighCodesAreEnteredAsTyped) {
    TestHost host;
    // Press takes key codes as numbers, so 128, 200 and 255 arrive as the bytes 0x80, 0xC8 and
    // 0xFF expected below.
    host.Press({128, 200, 255, keys::kEnter});
    std::string value;
    RunInProgram(host, [&] { value = ReadLine("", false); });
    EXPECT_EQ(value, "\x80\xc8\xff");
    EXPECT_TRUE(CellShows(host.Screen(), 1, 3, 128));
    EXPECT_TRUE(CellShows(host.Screen(), 1, 4, 200));
    EXPECT_TRUE(CellShows(host.Screen(), 1, 5, 255));
}

TEST(ReadLine, HiddenShowsStarsAndReturnsTheText) {
    // One star stands for each character of the line, not for each key: "a", a Tab of seven blanks
    // and "b" show nine. The value with code 1 is split into two literals because "\x01ab" would
    // be read as a single hex escape.
    const struct {
        const char* keys;
        const char* value;
        const char* shown;
    } cases[] = {
        {"s3cret{Enter}", "s3cret", "? ******"},
        {"abc{Left}{Backspace}{Enter}", "ac", "? **"},
        {"ab{Home}{Ins}{Ctrl+A}{Enter}",
         "\x01"
         "ab",
         "? ***"},
        {"a{Tab}b{Enter}", "a       b", "? *********"},
    };
    for (const auto& c : cases) {
        TestHost host;
        // Starting in column 20 leaves 19 blanks before the prompt, which the expected row has to
        // include.
        const Edited edited = Edit(host, c.keys, true, 14, 20, "Password ");
        EXPECT_EQ(edited.value, c.value) << c.keys;
        EXPECT_EQ(host.Row(14), std::string(19, ' ') + "Password " + c.shown) << c.keys;
    }
}

// The limit applies to growth, not to typing as such. Over a full line, overwriting works without
// a bell, while inserting or appending rings and is dropped. A Tab is taken whole or not at all:
// at 247 it adds one blank and fits, at 250 it would add six and is refused.
TEST(ReadLine, LineHoldsAtMost255Characters) {
    const std::string full(255, 'a');
    const struct {
        size_t typed;     // 'a's typed first
        const char* more; // then these keys
        // The line as shown on screen, before ReadLine trims blanks from it.
        std::string value;
        int bells;
    } cases[] = {
        {255, "b", full, 1},
        {255, "{Home}{Ins}b", full, 1},
        {255, "{Home}b", "b" + full.substr(1), 0},
        {254, "bc", std::string(254, 'a') + "b", 1},
        {250, "{Tab}", std::string(250, 'a'), 1}, // 6 blanks would make 256: dropped whole
        {247, "{Tab}b", std::string(247, 'a') + " b", 0},
        {255, "{Home}{Tab}", std::string(8, ' ') + full.substr(8), 0}, // overwriting does not grow
        {250, "{Home}{Ins}{Tab}", std::string(250, 'a'), 1},
    };
    for (const auto& c : cases) {
        TestHost host;
        host.Type(std::string(c.typed, 'a'));
        for (const KeyCode key : Keys(c.more))
            host.keys.push_back(key);
        host.Press({keys::kEnter});
        // The value drops leading blanks: the line itself is read from the screen.
        RunInProgram(host, [] { ReadLine("", false); });
        // Prompt and longest line take 2 + 255 = 257 columns, which ends in row 4. Reading five
        // rows also catches characters left behind after the line.
        const std::string shown = Rows(host.Text(), 1, 5);
        std::string expected = c.value;
        expected.resize(400 - 2, ' '); // nothing shown past the line
        EXPECT_EQ(shown.substr(2), expected) << c.typed << " + " << c.more;
        EXPECT_EQ(host.bells, c.bells) << c.typed << " + " << c.more;
    }
}

// Any key sequence leaves a line of at most 255 characters that the screen shows as it is.
TEST(ReadLine, RandomEditingKeepsScreenAndLineTogether) {
    // The blank is listed twice to be drawn twice as often, giving the word keys something to jump
    // over. Comma and double quote are absent, so no line is rejected and the value is always the
    // line with its outer blanks removed.
    const KeyCode pool[] = {'a',
                            'b',
                            'Z',
                            '7',
                            ' ',
                            ' ',
                            '-',
                            keys::kBackspace,
                            keys::kDel,
                            keys::kHome,
                            keys::kEnd,
                            keys::kLeft,
                            keys::kRight,
                            keys::kCtrlLeft,
                            keys::kCtrlRight,
                            keys::kIns,
                            keys::kTab,
                            keys::kUp,
                            keys::FunctionKey(3),
                            keys::Ctrl('T')};
    // The fixed seed gives the same key sequences in every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 30; ++round) {
        TestHost host;
        // Rounds grow from 50 keys to 630, so later ones can reach the length limit as well as
        // short edits.
        const int count = 50 + round * 20;
        for (int i = 0; i < count; ++i) {
            // Esc rarely, so that lines grow long
            host.keys.push_back(random() % 200 == 0 ? keys::kEsc : pool[random() % std::size(pool)]);
        }
        host.Press({keys::kEnter});
        std::string value;
        const int exitCode = RunInProgram(host, [&] { value = ReadLine("", false); });
        ASSERT_EQ(exitCode, 0) << "round " << round;
        ASSERT_LE(value.size(), 255u);
        // The shown line is trimmed because ReadLine drops the outer blanks of an unquoted line.
        // The substr skips the question mark and its blank.
        EXPECT_EQ(TrimBlanks(Rows(host.Text(), 1, 5).substr(2)), value) << "round " << round;
    }
}

// Outer blanks go unless quotes protect them. A leading quote takes everything up to the next
// quote, commas included, and only blanks may follow that one. Without a closing quote the rest of
// the line is the value, trailing blanks and all. A quote further inside is an ordinary character,
// and a comma outside quotes rejects the line.
TEST(ReadLine, ValueRules) {
    const struct {
        const char* typed;
        const char* value; // nullptr: rejected with "Redo from start"
    } cases[] = {
        {"   abc", "abc"},     {"{Tab}abc", "abc"},    {"abc   ", "abc"},
        {"a b  c", "a b  c"},  {"MiXeD", "MiXeD"},     {"", ""},
        {"    ", ""},          {"\"a, b\"", "a, b"},   {"  \"a,b\"   ", "a,b"},
        {"\" x \"", " x "},    {"\"\"", ""},           {"\"abc", "abc"},
        {"\"a,b  ", "a,b  "},  {"ab\"c\"", "ab\"c\""}, {"\"ab\"c", nullptr},
        {"\"ab\" ,", nullptr}, {"\"ab\"\"", nullptr},  {"a,b", nullptr},
        {"ab,", nullptr},      {",", nullptr},         {"  , ", nullptr},
    };
    for (const auto& c : cases) {
        TestHost host;
        // "again" answers the second prompt after a rejection. When the first line is accepted,
        // those keys simply stay unread.
        const Edited edited = Edit(host, std::string(c.typed) + "{Enter}again{Enter}");
        // The line is typed on row 1 and the message appears two rows below it, so row 3 tells the
        // two outcomes apart.
        const bool redo = host.Row(3) == "Redo from start";
        EXPECT_EQ(edited.value, c.value ? c.value : "again") << c.typed;
        // Checked apart from the value, so that a message shown for an accepted line would fail as
        // well.
        EXPECT_EQ(redo, c.value == nullptr) << c.typed;
    }
}

// The row directly below the rejected line is skipped, not cleared, which the text placed on row
// 11 proves. The second prompt starts in column 1 although the first began in column 20.
TEST(ReadLine, RejectedLineIsTypedAgainTwoRowsBelow) {
    TestHost host;
    host.Type("a,b");
    host.Press({keys::kEnter});
    host.Type("\"a,b\"");
    host.Press({keys::kEnter});
    std::string value;
    int row = 0, column = 0;
    RunInProgram(host, [&] {
        SetTextCursor(11, 1);
        WriteText("keep this row", TextEnding::None);
        // The cursor has to be set again here, because writing the text on row 11 moved it.
        SetTextCursor(10, 20);
        value = ReadLine("Login Name ", false);
        row = Context().cursorRow;
        column = Context().cursorColumn;
    });
    EXPECT_EQ(value, "a,b");
    EXPECT_EQ(host.Row(10), std::string(19, ' ') + "Login Name ? a,b");
    EXPECT_EQ(host.Row(11), "keep this row");
    EXPECT_EQ(host.Row(12), "Redo from start");
    EXPECT_EQ(host.Row(13), "Login Name ? \"a,b\"");
    // The second line was typed on row 13, so Enter leaves the cursor on row 14.
    EXPECT_EQ(row, 14);
    EXPECT_EQ(column, 1);
}

// The cursor goes below the end of the whole line, wherever the insertion point is. With the two
// prompt columns, 78 characters end exactly in column 80 and need one row, while 79 spill into a
// second and give row 3. After 100 characters and Home the insertion point is back on row 1, yet
// the result is still row 3.
TEST(ReadLine, EnterLeavesTheCursorBelowTheLine) {
    const struct {
        int16_t row, column;
        std::string prompt;
        std::string keys;
        // Counted after any scrolling, which is why starts on rows 29 and 30 both end on 29.
        int cursorRow;
    } cases[] = {
        {12, 20, "Login Name ", "bob", 13},
        {12, 20, "Login Name ", "", 13},
        {1, 1, "", std::string(78, 'x'), 2}, // ends in column 80
        {1, 1, "", std::string(79, 'x'), 3},
        {1, 1, "", std::string(100, 'x') + "{Home}", 3},
        {1, 1, std::string(78, 'p'), "", 2}, // the prompt fills the row; typing starts below
        {29, 1, "", "abc", 29},              // from the window's last row the window scrolls
        {30, 1, "", "abc", 29},
    };
    for (const auto& c : cases) {
        TestHost host;
        const Edited edited = Edit(host, c.keys + "{Enter}", false, c.row, c.column, c.prompt);
        EXPECT_EQ(edited.cursorRow, c.cursorRow) << c.row << "," << c.column << " " << c.keys;
        EXPECT_EQ(edited.cursorColumn, 1) << c.row << "," << c.column << " " << c.keys;
    }
}

TEST(ReadLine, LoginPromptAndTyping) {
    TestHost host;
    const Edited edited = Edit(host, "bob{Enter}", false, 12, 20, "Login Name ");
    EXPECT_EQ(host.Row(12), std::string(19, ' ') + "Login Name ? bob");
    // The prompt fills columns 20 to 30 and the question mark with its blank 31 and 32, so the
    // first typed character is in column 33.
    EXPECT_EQ(machine::ReadCell(host.Screen(), 12, 33), 'b');
    EXPECT_EQ(edited.value, "bob");
}

TEST(ReadLine, BlockCursorByInversion) {
    // At each key wait the screen is kept; the cursor's cell is checked against the keys before it.
    TestHost host;
    // Whole displays are stored by value, so later drawing does not alter the earlier snapshots.
    std::vector<machine::Display> waits;
    // The hook runs before the awaited key is handled, so waits[n] shows the screen after the
    // first n keys.
    host.onKeyWait = [&](TestHost& h) { waits.push_back(h.Screen()); };
    const Edited edited = Edit(host, "ab{Left}{Ins}{End}{Enter}");
    // Six keys mean six waits. An ASSERT is needed because the checks below index the vector up to
    // 5.
    ASSERT_EQ(waits.size(), 6u);
    EXPECT_TRUE(CellShows(waits[0], 1, 3, ' ', 0)); // empty line: a full block in column 3
    EXPECT_TRUE(CellShows(waits[1], 1, 3, 'a'));
    EXPECT_TRUE(CellShows(waits[1], 1, 4, ' ', 0));
    EXPECT_TRUE(CellShows(waits[3], 1, 4, 'b', 0)); // on a character: the character inverted
    EXPECT_TRUE(CellShows(waits[3], 1, 5, ' '));    // and the old place cleared
    EXPECT_TRUE(CellShows(waits[4], 1, 4, 'b', 8)); // insert mode: the lower half
    // End moved the cursor away, so "b" must be upright again over its full height while the half
    // block stands in column 5.
    EXPECT_TRUE(CellShows(waits[5], 1, 4, 'b'));
    EXPECT_TRUE(CellShows(waits[5], 1, 5, ' ', 8));
    // Enter removes it.
    EXPECT_TRUE(CellShows(host.Screen(), 1, 5, ' '));
    EXPECT_EQ(host.Row(1), "? ab");
    EXPECT_EQ(edited.value, "ab");
}

// A break ends the run from inside ReadLine, so `returned` stays false, yet the exit code is 0.
// The report follows the end of the typed line, not the insertion point: after two Left keys in
// "abc" it still reads "abc*Break*".
TEST(ReadLine, BreakEndsTheProgram) {
    const struct {
        const char* keys;
        int16_t row;
        const char* prompt;
        std::vector<std::string> rows; // from `row` on
    } cases[] = {
        {"abc{Left}{Left}{Ctrl+C}", 5, "Name ", {"Name ? abc*Break*", "Hit any key to return to system"}},
        {"abc{Home}{Ctrl+Break}", 5, "Name ", {"Name ? abc*Break*", "Hit any key to return to system"}},
        {"{Ctrl+C}", 5, "", {"? *Break*", "Hit any key to return to system"}},
        {"{Ctrl+C}", 29, "", {"? *Break*", "Hit any key to return to system"}},
    };
    for (const auto& c : cases) {
        TestHost host;
        // The extra "x" is for the closing "Hit any key" prompt; the line itself never receives
        // it.
        const Edited edited = Edit(host, std::string(c.keys) + "x", false, c.row, 1, c.prompt);
        EXPECT_EQ(edited.exitCode, 0) << c.keys;
        EXPECT_FALSE(edited.returned) << c.keys;
        EXPECT_TRUE(host.keys.empty()) << c.keys; // the last key answered "Hit any key"
        EXPECT_EQ(host.Screen().mode, machine::DisplayMode::Text);
        const int first = c.row == 29 ? 27 : c.row; // from row 29 the report's two line ends scroll
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(host.Row(first + static_cast<int>(i)), c.rows[i]) << c.keys;
        }
    }
}

// The question mark, its blank and 75 letters fill 77 of 80 columns. The three left cannot hold
// the seven characters of "*Break*", so the report starts on the next row instead of being split.
TEST(ReadLine, BreakAfterAFullRowGoesToTheNextRow) {
    TestHost host;
    const Edited edited = Edit(host, std::string(75, 'a') + "{Left}{Ctrl+C}x", false, 5, 1);
    EXPECT_EQ(edited.exitCode, 0);
    EXPECT_EQ(host.Row(5), "? " + std::string(75, 'a'));
    EXPECT_EQ(host.Row(6), "*Break*");
    EXPECT_EQ(host.Row(7), "Hit any key to return to system");
}

TEST(ReadLine, LongLineWrapsAndScrollsTheWindow) {
    std::string typed;
    // Cycling through the alphabet makes a lost, doubled or shifted character visible at the
    // wraps, which a run of one letter would hide.
    for (int i = 0; i < 200; ++i)
        typed += static_cast<char>('a' + i % 26);
    TestHost host;
    std::vector<std::string> before;
    host.onKeyWait = [&](TestHost& h) {
        // One key left in the queue means that all the text has been handled and only Enter is
        // still to come.
        if (h.keys.size() == 1) before = h.Text(); // waiting for Enter
    };
    host.Type(typed);
    host.Press({keys::kEnter});
    std::string value;
    RunInProgram(host, [&] {
        // The marker sits just above the line, so its row afterwards tells how far the window has
        // scrolled.
        SetTextCursor(27, 1);
        WriteText("marker", TextEnding::None);
        SetTextCursor(28, 1);
        value = ReadLine("Name ", false);
    });
    EXPECT_EQ(value, typed);
    // The line needed rows 28 to 30: the window scrolled once while typing, and once more for Enter.
    ASSERT_EQ(before.size(), 30u);
    // The vector counts from 0, so index 25 is row 26: the marker has moved up one row from 27.
    EXPECT_EQ(before[25], "marker");
    // Prompt and text take 7 + 200 = 207 columns, hence three rows. Rows counts from 1, so this is
    // the line shifted up from 28 to 30.
    EXPECT_EQ(TrimBlanks(Rows(before, 27, 29)), "Name ? " + typed);
    // Row 30 lies outside the scrolling window, so the line must not run onto it.
    EXPECT_EQ(before[29], "");
    const auto after = host.Text();
    EXPECT_EQ(after[24], "marker");
    EXPECT_EQ(TrimBlanks(Rows(after, 26, 28)), "Name ? " + typed);
    EXPECT_EQ(after[28], "");
}

// Row 30 is outside the window, so a line there neither wraps nor scrolls. From column 70 the
// question mark and its blank take two columns, leaving 72 to 80 for nine characters; the
// remaining eleven are not shown but are still part of the value.
TEST(ReadLine, LineOnTheLastRowShowsWhatFits) {
    TestHost host;
    std::vector<std::string> before;
    host.onKeyWait = [&](TestHost& h) {
        if (h.keys.size() == 1) before = h.Text();
    };
    host.Type("abcdefghijklmnopqrst");
    host.Press({keys::kEnter});
    std::string value;
    RunInProgram(host, [&] {
        SetTextCursor(29, 1);
        WriteText("above", TextEnding::None);
        SetTextCursor(30, 70);
        value = ReadLine("", false);
    });
    EXPECT_EQ(value, "abcdefghijklmnopqrst");
    ASSERT_EQ(before.size(), 30u);
    EXPECT_EQ(before[28], "above"); // no scrolling while typing
    EXPECT_EQ(before[29], std::string(69, ' ') + "? abcdefghi");
}

TEST(ReadLine, CtrlTTogglesTheKeyLineAndBlanksRow30) {
    // One press leaves the key line on and two turn it off again. Row 30 must be blank either way,
    // since ReadLine changes the setting without drawing any labels.
    for (const int presses : {1, 2}) {
        TestHost host;
        host.Type("a");
        for (int i = 0; i < presses; ++i)
            host.Press({keys::Ctrl('T')});
        host.Type("b");
        host.Press({keys::kEnter});
        std::string value;
        bool shown = false;
        RunInProgram(host, [&] {
            SetTextCursor(30, 1);
            // Text put on row 30 beforehand shows that the toggle really clears the row; an
            // untouched empty row would pass regardless.
            WriteText("junk", TextEnding::None);
            SetTextCursor(5, 1);
            value = ReadLine("", false);
            shown = Context().keyLineShown;
        });
        EXPECT_EQ(value, "ab");
        EXPECT_EQ(shown, presses == 1);
        EXPECT_EQ(host.bells, 0);
        for (int x = 0; x < 640; ++x) {
            // Row 30 covers pixel rows 29 * 16 = 464 to 479. Checking pixels also finds remains
            // that do not form a readable character.
            for (int y = 464; y < 480; ++y)
                ASSERT_EQ(host.Screen().At(x, y), 0) << x << "," << y;
        }
    }
}

TEST(ReadLine, CtrlTKeepsALineOnRow30Shown) {
    TestHost host;
    std::vector<std::string> before;
    host.onKeyWait = [&](TestHost& h) {
        if (h.keys.size() == 1) before = h.Text(); // waiting for Enter
    };
    host.Type("ab");
    host.Press({keys::Ctrl('T'), keys::kEnter});
    std::string value;
    RunInProgram(host, [&] {
        SetTextCursor(30, 1);
        value = ReadLine("", false);
    });
    EXPECT_EQ(value, "ab");
    ASSERT_EQ(before.size(), 30u);
    // The two leading blanks are where the question mark and its blank stood: clearing the row
    // removes them, and only the typed characters come back.
    EXPECT_EQ(before[29], "  ab"); // the row is blanked, the line itself painted again
}

TEST(ReadLine, WorksInTextMode) {
    TestHost host;
    host.Type("ab");
    host.Press({keys::kLeft, 'X', keys::kEnter});
    std::vector<std::string> before;
    host.onKeyWait = [&](TestHost& h) {
        if (h.keys.size() == 1) before = h.TextModeRows(); // waiting for Enter
    };
    std::string value;
    int row = 0;
    // The final argument, false, runs the program on the text screen; the other tests leave it at
    // its default and get the graphics screen.
    RunInProgram(
        host,
        [&] {
            SetTextCursor(3, 1);
            value = ReadLine("Name ", false);
            row = Context().cursorRow;
        },
        false);
    EXPECT_EQ(value, "aX");
    EXPECT_EQ(row, 4);
    ASSERT_EQ(before.size(), 25u);
    EXPECT_EQ(before[2], "Name ? aX");
    // The echo is a stream, not a picture of the row: the X that replaces "b" comes after it, and
    // Left adds nothing.
    EXPECT_EQ(host.textOutput, "Name ? abX\n"); // each change echoed once, no repeats
    // The graphics display must stay untouched, cursor block included, while the line is edited in
    // text mode.
    for (const uint8_t pixel : host.Screen().pixels)
        ASSERT_EQ(pixel, 0);
}

// --- LineTyping: the values a typed line can deliver -------------------------------------------------

// What ReadLine delivers for a line typed key by key and ended with Enter; nothing when it asks again.
std::optional<std::string> Delivered(std::string_view line) {
    // Type queues the characters as they are, so braces have no special meaning and control codes
    // act as the keys they stand for.
    TestHost host;
    host.Type(line);
    host.Press({keys::kEnter});
    const Edited edited = Edit(host, "");
    // After a rejection ReadLine asks again but no keys are left, so the run ends without it
    // returning.
    if (!edited.returned) return std::nullopt;
    return edited.value;
}

// Each value is checked both ways: a suggested line must deliver exactly that value through
// ReadLine, and a refused value must stay out of reach of the obvious ways to type it. Quotes
// count towards the limit of 255. A comma after 252 letters fits with both quotes, after 253 only
// with the opening one, and after 254 not at all.
TEST(LineTyping, TheSuggestedLineDeliversTheValueAndRefusalsGiveTheTrueReason) {
    const std::string longest(255, 'n');
    struct Case {
        std::string value;
        std::string line;   // the line to type, or empty where none delivers the value
        std::string reason; // a part of the refusal
    };
    const Case cases[] = {
        {"plain", "plain", ""},
        {"smith, john", "\"smith, john\"", ""},
        {" lead", "\" lead\"", ""},
        {"trail ", "\"trail \"", ""},
        {"in side", "in side", ""},
        {"say \"hi\"", "say \"hi\"", ""}, // a double quote inside an unquoted value stays
        {"x\"", "x\"", ""},
        {"\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A", "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A", ""},
        {"\x7F\x80\x9B\xFF", "\x7F\x80\x9B\xFF", ""},
        {"a:b", "a:b", ""},
        {longest, longest, ""},
        {std::string(252, 'n') + ",", "\"" + std::string(252, 'n') + ",\"", ""},
        {std::string(253, 'n') + ",", "\"" + std::string(253, 'n') + ",", ""}, // the quote left open
        {"\"quoted\"", "", "begins with a double quote"},
        {"a,\"b", "", "holds a comma"},
        {" \"x", "", "begins with a blank"},
        {"x\" ", "", "ends with a blank"},
        {"tab\there", "", "tab"},
        {"bell\x07", "", "control character 7"},
        {"line\nend", "", "control character 10"},
        {"esc\x1B", "", "control character 27"},
        {"ctrl-b\x02", "", "control character 2"},
        {std::string("nul\0", 4), "", "control character 0"},
        {longest + "n", "", "256 characters"},
        {std::string(254, 'n') + ",", "", "longer than the 255"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control characters, so a failing value can be read in the test
        // output.
        SCOPED_TRACE(::testing::PrintToString(c.value));
        const Result<SecretString> typing = LineTyping(c.value, "the name");
        if (c.line.empty()) {
            ASSERT_FALSE(typing.ok()) << typing.value();
            // The name passed in opens the message, so the caller can tell which value was
            // refused.
            EXPECT_TRUE(typing.error().message.starts_with("the name ")) << typing.error().message;
            EXPECT_NE(typing.error().message.find(c.reason), std::string::npos) << typing.error().message;
            // None of the lines that come to mind delivers it either.
            for (const std::string& line : {c.value, "\"" + c.value + "\"", "\"" + c.value, " " + c.value}) {
                // Longer candidates are skipped because ReadLine would drop the excess keys, and a
                // different line would be tested.
                if (line.size() <= 255) {
                    // Delivered gives an optional, and an empty one differs from any string, so a
                    // rejected line passes here as well.
                    EXPECT_NE(Delivered(line), c.value) << line;
                }
            }
        } else {
            ASSERT_TRUE(typing.ok()) << typing.error().message;
            EXPECT_EQ(std::string_view(typing.value()), c.line);
            // Also fails when the suggested line is rejected, because an empty optional never
            // equals the value.
            EXPECT_EQ(Delivered(typing.value()), c.value);
        }
    }
}

TEST(LineTyping, EveryValueSomeLineDeliversIsAccepted) {
    // Random lines over the characters that matter; whatever ReadLine delivers, LineTyping must take and
    // its suggested line must deliver again.
    const std::string alphabet = "a ,\"\x01";
    // A fixed seed, so the random engine produces the same numbers in every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> length(0, 7);
    // Both bounds of the distribution are inclusive, hence the size less one.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 400; ++round) {
        std::string line;
        // The length is drawn once, in the loop's initialiser; a draw of 0 leaves the line empty,
        // which is a case of its own.
        for (size_t n = length(random); n > 0; --n)
            line += alphabet[pick(random)];
        const std::optional<std::string> value = Delivered(line);
        // Rejected lines deliver no value, so they have nothing to ask LineTyping about.
        if (!value) continue;
        SCOPED_TRACE("typed " + ::testing::PrintToString(line));
        const Result<SecretString> typing = LineTyping(*value);
        ASSERT_TRUE(typing.ok()) << typing.error().message;
        // Only the value has to match, not the line: a typed " a" delivers "a", for which a line
        // without the blank will do.
        EXPECT_EQ(Delivered(typing.value()), *value);
    }
}

} // namespace
} // namespace brenix
