// The clipboard's and the pictures' rules, without a window: which presses are the window's own, the
// keys a pasted text types, the screen's text as it is copied, and where PrintScreen's pictures go
// and what they are called.
#include <SDL_keyboard.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "hosts/window/clipboard.h"
#include "hosts/window/key_map.h"
#include "hosts/window/pictures.h"
#include "machine/charset.h"
#include "machine/display.h"
#include "machine/screen_text.h"
#include "support/files.h"
#include "support/png_file.h"

namespace brenix::window {
namespace {

namespace fs = std::filesystem;
namespace keys = machine::keys;
using machine::KeyCode;

// Calls the pure functions behind paste, copy and pictures with fixed input and compares what
// comes back, mostly from tables of cases whose input is streamed into the failure message. The
// paste tests build the expected key lists with Keys, and the copy tests draw glyphs and shapes
// into a Display's pixels, so that text has to be recognised from the picture. The picture tests
// first check the folder order and the names by themselves, then write real PNG files through the
// PictureFolder fixture. LocalTime supplies their fixed moments, which makes names predictable and
// lets a test provoke a name clash on purpose.
TEST(WindowCommands, CtrlShiftLettersPrintScreenAndAltEnterAreTheWindowsOwn) {
    struct Case {
        SDL_Keycode sym;
        // Kept apart from sym so that a case can let the two disagree: SDLK_c on the J position
        // still has to be Copy.
        SDL_Scancode scancode;
        Uint16 mod;
        // Empty means the press is no window command and is left for the PC.
        std::optional<WindowCommand> expected;
    };
    const Case cases[] = {
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, WindowCommand::Picture},
        {SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LSHIFT, WindowCommand::Picture},
        {SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT, WindowCommand::Paste},
        {SDLK_v, SDL_SCANCODE_V, KMOD_RCTRL | KMOD_RSHIFT | KMOD_NUM, WindowCommand::Paste},
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_RSHIFT, WindowCommand::Copy},
        // The letter as the layout names it.
        {SDLK_c, SDL_SCANCODE_J, KMOD_LCTRL | KMOD_LSHIFT, WindowCommand::Copy},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, WindowCommand::FullScreen},
        // The PC's keys: without Shift, with Alt (AltGr), and the other letters.
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, std::nullopt},
        {SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL, std::nullopt},
        {SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL, std::nullopt},
        {SDLK_v, SDL_SCANCODE_V, KMOD_LSHIFT, std::nullopt},
        {SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT | KMOD_RALT, std::nullopt},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT, std::nullopt},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowCommandOf(c.sym, c.scancode, c.mod), c.expected)
            << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
    // Ctrl+Shift+letters that are no command give the program their Ctrl key, as they always have.
    EXPECT_EQ(KeyFromPress(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT), keys::Ctrl('Z'));
}

// Gives one key code for each byte, so it suits ASCII text only. A char above 0x7F may be negative
// before it is converted, which is why the accented cases spell out their codes, such as 0x82.
std::vector<KeyCode> Keys(const std::string& text) {
    return std::vector<KeyCode>(text.begin(), text.end());
}

TEST(Paste, TypesEachCharacterInCodePage437AndEachLineEndAsEnter) {
    struct Case {
        std::string utf8;
        std::vector<KeyCode> keys;
        // How many pieces of the input typed nothing. A character counts once however many bytes
        // it has: the euro sign is three bytes and adds 1.
        int unknown;
    };
    const std::vector<KeyCode> enter{keys::kEnter};
    // Flattens the parts into one list, so a case can mix typed text with Enter keys in reading
    // order.
    const auto join = [](const std::vector<std::vector<KeyCode>>& parts) {
        std::vector<KeyCode> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // CR LF counts as one line end, while a lone CR or LF is one each: "\r\n\r" gives two Enters,
    // not three. A raw byte 3 is a control character and is dropped, yet the heart character types
    // code 3. Some literals are split because a hex escape takes in every hex digit after it:
    // "\xac5" would be read as one oversized escape.
    const Case cases[] = {
        {"correct horse", Keys("correct horse"), 0},
        {"", {}, 0},
        {"owner\npw\n", join({Keys("owner"), enter, Keys("pw"), enter}), 0},
        {"a\r\nb\rc\n\nd", join({Keys("a"), enter, Keys("b"), enter, Keys("c"), enter, enter, Keys("d")}), 0},
        {"\r\n\r", join({enter, enter}), 0},
        {"caf\xc3\xa9 \xc3\x9f", {'c', 'a', 'f', 0x82, ' ', 0xE1}, 0}, // é and ß are the set's
        {"a\tb", {'a', keys::kTab, 'b'}, 0},
        {"\xe2\x82\xac"
         "5",
         Keys("5"), 1}, // the euro sign is not
        {"a\x1b"
         "b\x03"
         "c\x7f\x08",
         Keys("abc"), 4}, // Esc, Ctrl+C, Delete, Backspace: no text
        {"\xff"
         "a\xc3",
         Keys("a"), 2},           // not UTF-8
        {"\xe2\x99\xa5", {3}, 0}, // the heart, code 3, as typed
    };
    for (const Case& c : cases) {
        const PastedKeys pasted = KeysFromPaste(c.utf8);
        EXPECT_EQ(std::vector<KeyCode>(pasted.keys.begin(), pasted.keys.end()), c.keys) << c.utf8;
        EXPECT_EQ(pasted.unknown, c.unknown) << c.utf8;
        // Every line in the table is far shorter than the limit, so none may be reported as cut.
        EXPECT_FALSE(pasted.cut) << c.utf8;
    }
}

TEST(Paste, CutsEachLineAtTheLengthALineHolds) {
    // The longest line that still passes whole; one more character sets cut.
    const std::string full(255, 'x');
    struct Case {
        std::string utf8;
        std::vector<KeyCode> keys;
        bool cut;
    };
    const std::vector<KeyCode> enter{keys::kEnter};
    std::vector<KeyCode> twoFull = Keys(full);
    twoFull.push_back(keys::kEnter);
    // Held in a variable because insert needs both iterators from the same vector; two calls of
    // Keys would give iterators into two different ones. The list ends up with 255 + 1 + 255 = 511
    // keys.
    const std::vector<KeyCode> second = Keys(full);
    twoFull.insert(twoFull.end(), second.begin(), second.end());
    // What is over the limit is dropped only up to the line end: "abc" goes, the Enter stays, and
    // the next line starts counting afresh with y.
    std::vector<KeyCode> cutThenNext = Keys(full);
    cutThenNext.push_back(keys::kEnter);
    cutThenNext.push_back('y');
    const Case cases[] = {
        {full, Keys(full), false},
        {full + "\n" + full, twoFull, false},
        {full + "abc", Keys(full), true},
        {full + "\xc3\xa9", Keys(full), true},
        {full + "abc\ny", cutThenNext, true},
    };
    for (const Case& c : cases) {
        const PastedKeys pasted = KeysFromPaste(c.utf8);
        EXPECT_EQ(std::vector<KeyCode>(pasted.keys.begin(), pasted.keys.end()), c.keys) << c.utf8.size();
        EXPECT_EQ(pasted.cut, c.cut) << c.utf8.size();
        // Characters lost to the limit are reported through cut alone and are not added to
        // unknown.
        EXPECT_EQ(pasted.unknown, 0) << c.utf8.size();
    }
}

// Writes `text` with the display's own character set at 1-based `row` and `column`, as the console does.
void PutText(machine::Display& display, int row, int column, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Cells are 8 by 16 pixels and positions count from 1: row 2, column 20 starts at x = 152,
        // y = 16. Nothing is clipped here, so the caller must keep the text within the row.
        const int left = (column - 1 + static_cast<int>(i)) * 8;
        const int top = (row - 1) * 16;
        for (int y = 0; y < 16; ++y) {
            // The cast keeps codes above 0x7F from becoming a negative index: "\x82" has to pick
            // glyph 130. In each glyph row the bit 0x80 is the leftmost pixel, and clear bits are
            // painted 0, so the whole cell is overwritten.
            const uint8_t bits = machine::kCharset[static_cast<uint8_t>(text[i])][y];
            for (int x = 0; x < 8; ++x)
                display.At(left + x, top + y) = (bits & (0x80 >> x)) != 0 ? 15 : 0;
        }
    }
}

TEST(Copy, TheScreensRowsUpToTheLastThatIsNotBlankEachWithALineEnd) {
    auto display = std::make_unique<machine::Display>();
    display->mode = machine::DisplayMode::Graphics;
    // A screen with nothing on it copies as an empty string, without even one line end.
    EXPECT_EQ(ScreenTextToCopy(*display), "");
    PutText(*display, 2, 20, "Login Name ? owner  ");
    PutText(*display, 4, 1, "caf\x82");
    // Row 1 is blank but comes before text, so it still gives a line end, as does row 3. The 19
    // spaces stand for columns 1 to 19, the two spaces after "owner" are dropped, and code 0x82
    // comes out as UTF-8 é.
    EXPECT_EQ(ScreenTextToCopy(*display),
              "\n" + std::string(19, ' ') + "Login Name ? owner\n\ncaf\xc3\xa9\n");
}

TEST(Copy, CellsThatHoldNoCharacterAreBlanksAndCharactersStayWhatTheyAre) {
    auto display = std::make_unique<machine::Display>();
    display->mode = machine::DisplayMode::Graphics;
    // A uniform colour other than 0, so a blank cell has to be known by its lack of a drawing and
    // not by being black.
    display->pixels.fill(8);
    // A raised frame as the windows and buttons have it: a light face, white top and left edges, dark
    // grey and black bottom and right ones, across cells of rows 2 to 6, columns 3 to 41.
    const auto fill = [&](int left, int top, int right, int bottom, uint8_t colour) {
        // Both bounds are inclusive, so passing the same value twice draws a line one pixel thick.
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x)
                display->At(x, y) = colour;
        }
    };
    // In cells, x 20 to 320 is columns 20 / 8 + 1 = 3 to 320 / 8 + 1 = 41, and y 20 to 92 is rows
    // 2 to 6. The edges must be drawn after this face, which would otherwise cover them.
    fill(20, 20, 320, 92, 7);
    fill(20, 20, 320, 20, 15);
    fill(20, 20, 20, 92, 15);
    fill(20, 92, 320, 92, 8);
    fill(320, 20, 320, 92, 0);
    fill(21, 91, 319, 91, 8);
    // A title bar with a picture in it, white and black but no character of the set.
    fill(24, 24, 316, 30, 1);
    // Fills exactly one cell, column 6 of row 4; the loop below then draws a white diagonal
    // through it.
    fill(40, 48, 47, 63, 0);
    for (int i = 0; i < 16; ++i)
        display->At(40 + i / 2, 48 + i) = 15;
    PutText(*display, 4, 8, "Login Name ? ab?");
    const std::string copied = ScreenTextToCopy(*display);
    // The frame in rows 2, 3, 5 and 6 counts as blank, so the rows above the text give bare line
    // ends and those below it give nothing. The seven spaces also cover the left edge in column 3
    // and the picture in column 6. Both question marks in the text are real characters and must
    // survive.
    EXPECT_EQ(copied, "\n\n\n" + std::string(7, ' ') + "Login Name ? ab?\n") << copied;
    // The same cells as the text reading marks them: something is drawn there.
    const std::vector<std::string> read = machine::ReadScreenText(*display);
    // Row 2, since the list counts from 0: the top edge crosses columns 3 to 41, which is 39
    // cells.
    EXPECT_EQ(read[1], std::string(2, ' ') + std::string(39, '?')) << read[1];
    // The marks outside the text are the left edge (column 3), the picture (column 6) and the
    // right edge (column 41).
    EXPECT_EQ(read[3], "  ?  ? Login Name ? ab?" + std::string(17, ' ') + "?") << read[3];
    EXPECT_EQ(read[5], std::string(2, ' ') + std::string(39, '?')) << read[5];
}

TEST(Pictures, GoToTheNamedFolderElsePicturesInTheHomeElseTheCurrentFolder) {
    struct Case {
        std::optional<std::string> named;
        std::string home;
        // The folders in the order they are to be tried.
        std::vector<std::string> expected;
    };
    // The trailing slash is dropped and a folder appears once even when it qualifies twice: naming
    // "/work", which is also the current folder, puts it first and does not repeat it at the end.
    const Case cases[] = {
        {"/home/ann/Bilder", "/home/ann", {"/home/ann/Bilder", "/home/ann/Pictures", "/work"}},
        {"/home/ann/Shots/", "/home/ann/", {"/home/ann/Shots", "/home/ann/Pictures", "/work"}},
        // What the settings name where no pictures folder is set: the home folder itself.
        {"/home/ann", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"/home/ann/", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"/home/ann/Pictures", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {std::nullopt, "/home/ann", {"/home/ann/Pictures", "/work"}},
        // Not to be trusted: relative, empty, more than one line.
        {"Pictures", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"/home/ann/a\n/home/ann/b", "/home/ann", {"/home/ann/Pictures", "/work"}},
        // No home folder, or a relative one.
        {"/srv/pictures", "", {"/srv/pictures", "/work"}},
        {std::nullopt, "", {"/work"}},
        {std::nullopt, "ann", {"/work"}},
        {"/work", "/home/ann", {"/work", "/home/ann/Pictures"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFolders(c.named, c.home, "/work"), c.expected)
            << c.named.value_or("(none)") << " " << c.home;
    }
}

// Goes through the machine's own time zone, as the names do, so the expected names hold wherever
// the test runs.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: March 2026 is 126 and 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value makes mktime work out whether daylight saving applies on that date; 0 would
    // shift summer times by an hour.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(Pictures, AreNamedByTheLocalTimeWithANumberFromTheSecondOn) {
    // The 990 milliseconds show that the second is cut off and not rounded up: the name says
    // 090501, not 090502.
    const auto at = LocalTime(2026, 3, 7, 9, 5, 1) + std::chrono::milliseconds(990);
    EXPECT_EQ(PictureName(at, 1), "brenix-20260307-090501.png");
    EXPECT_EQ(PictureName(at, 2), "brenix-20260307-090501-2.png");
    EXPECT_EQ(PictureName(at, 10), "brenix-20260307-090501-10.png");
    EXPECT_EQ(PictureName(LocalTime(1999, 12, 31, 23, 59, 59), 1), "brenix-19991231-235959.png");
}

// googletest builds a new fixture object for each test, so no test finds another's files.
class PictureFolder : public ::testing::Test {
protected:
    // A full 640 by 480 frame in one colour, one byte a pixel; a different colour for each picture
    // tells which one a file holds.
    hosts::Frame Picture(uint8_t colour) const { return hosts::Frame(size_t{640} * 480, colour); }
    // An empty result compares unequal to any frame, so an unreadable file fails the comparison.
    std::optional<std::vector<uint8_t>> Read(const fs::path& path) const {
        return testing::ReadFramePng(path);
    }

    testing::TempFolder folder_{"brenix-pictures"};
    // Every picture in a test has this same moment, which forces the names to clash.
    const std::chrono::system_clock::time_point at_ = LocalTime(2026, 1, 2, 3, 4, 5);
};

TEST_F(PictureFolder, IsMadeWhereMissingAndANameTakenGetsTheNextNumber) {
    const fs::path pictures = folder_.Work() / "Pictures";
    const std::vector<std::string> folders{pictures.string(), folder_.Work().string()};
    // The mode of a new folder depends on the umask, so it is pinned: 0777 without 022 is the 0755
    // expected below. It is put back before the first ASSERT, which could leave the test early.
    const mode_t mask = ::umask(022);
    const Result<std::string> first = WritePicture(Picture(1), folders, at_);
    ::umask(mask);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, (pictures / "brenix-20260102-030405.png").string());
    EXPECT_EQ(fs::status(pictures).permissions(), static_cast<fs::perms>(0755));
    const Result<std::string> second = WritePicture(Picture(2), folders, at_);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(*second, (pictures / "brenix-20260102-030405-2.png").string());
    const Result<std::string> third = WritePicture(Picture(3), folders, at_);
    ASSERT_TRUE(third) << third.error().message;
    EXPECT_EQ(*third, (pictures / "brenix-20260102-030405-3.png").string());
    // Each picture in a file of its own, none written over.
    EXPECT_EQ(Read(*first), Picture(1));
    EXPECT_EQ(Read(*second), Picture(2));
    EXPECT_EQ(Read(*third), Picture(3));
    // Compares the exact set, so a leftover temporary file would fail it too.
    EXPECT_EQ(testing::FilesIn(pictures),
              (std::set<std::string>{"brenix-20260102-030405.png", "brenix-20260102-030405-2.png",
                                     "brenix-20260102-030405-3.png"}));
    // The second folder on the list gets nothing while the first one works.
    EXPECT_EQ(testing::FilesIn(folder_.Work()), std::set<std::string>{"Pictures"});
}

TEST_F(PictureFolder, ThatCannotBeMadePassesThePictureToTheNextAndNoneSaysWhyForEach) {
    // A file where the folders would be: neither can be made, whoever runs the test.
    testing::WriteFile(folder_.Work() / "file", "mine");
    const std::string blocked = (folder_.Work() / "file" / "Pictures").string();
    const std::string notAFolder = (folder_.Work() / "file").string();
    // The name carries no number: a folder that failed uses none up.
    const Result<std::string> passed = WritePicture(Picture(4), {blocked, folder_.Io().string()}, at_);
    ASSERT_TRUE(passed) << passed.error().message;
    EXPECT_EQ(*passed, (folder_.Io() / "brenix-20260102-030405.png").string());
    EXPECT_EQ(Read(*passed), Picture(4));

    const Result<std::string> none = WritePicture(Picture(4), {blocked, notAFolder}, at_);
    ASSERT_FALSE(none);
    // The reasons follow the order of the folders, joined by "; ". The wording differs because the
    // first path lies below a file and fails at making the folder, while the second exists as a
    // file and fails at the writing.
    EXPECT_EQ(none.error().message, "cannot make the folder " + blocked + ": " + std::strerror(ENOTDIR) +
                                        "; cannot write into " + notAFolder + ": " + std::strerror(ENOTDIR));
    EXPECT_EQ(testing::ReadFile(folder_.Work() / "file"), "mine");
    EXPECT_EQ(testing::FilesIn(folder_.Work()), std::set<std::string>{"file"});
}

} // namespace
} // namespace brenix::window
