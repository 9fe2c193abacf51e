/*
 * Checks the console's building blocks in memory, with no program started: code page 437
 * conversion, key names, the key buffer, secret text, the glyph table, the screen read back as
 * text, and control characters made visible. The tests on wiping look at raw bytes, since the
 * normal calls would not show a leftover: MemoryOf copies the keyboard object and HoldsKeys
 * searches that copy, while the secret's buffer is read through a pointer taken before the wipe.
 * For the graphics screen, Paint draws cells from kCharset, and ReadScreenText must turn them back
 * into UTF-8 lines.
 */
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "base/escape_text.h"
#include "base/secret.h"
#include "machine/charset.h"
#include "machine/keyboard.h"
#include "machine/screen_text.h"

namespace brenix::machine {
namespace {

TEST(Cp437, MapsEveryCodeToUnicodeAndBack) {
    // Going there and back also proves that no two of these codes share a Unicode character,
    // because the way back could return only one of them. Code 0 is left out.
    for (int code = 1; code < 256; ++code) {
        const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
        ASSERT_EQ(UnicodeToCp437(u), code) << "code " << code;
    }
    // Fixed points from the code page itself: a table with two entries exchanged would still pass
    // the round trip above.
    EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
    EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
    EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
}

TEST(Cp437, DecodesUtf8AndNamesWhatItCannotTake) {
    const auto decoded = Utf8ToCp437("Caf\xC3\xA9 \xE2\x96\x88");
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*decoded, std::string("Caf\x82 \xDB"));
    // The message quotes just the part that failed, not the text before it: "ab\xC3" reports \xC3
    // alone. A byte that can start no character is spelled out as "byte 0xFF".
    const struct {
        const char* what;
        const char* utf8;
        const char* message;
    } bad[] = {
        {"the euro sign is not in the set", "a\xE2\x82\xAC",
         "\"\xE2\x82\xAC\": not a code page 437 character"},
        {"cut in the middle of a character", "ab\xC3", "\"\xC3\": not a code page 437 character"},
        {"a byte that starts no character", "\xFFz", "\"byte 0xFF\": not a code page 437 character"},
        {"a lead byte without its follower", "\xC3z", "\"\xC3z\": not a code page 437 character"},
    };
    for (const auto& c : bad) {
        const auto result = Utf8ToCp437(c.utf8);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().message, c.message) << c.what;
    }
}

TEST(Keys, NamesAsScriptsWriteThem) {
    // Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+Z is 26. Names must
    // match in case, and a name outside the set, the empty one included, gives no key.
    const struct {
        const char* name;
        std::optional<KeyCode> key;
    } cases[] = {
        {"Enter", keys::kEnter},
        {"Esc", keys::kEsc},
        {"Ctrl+A", 1},
        {"Ctrl+Z", 26},
        {"Ctrl+Left", keys::kCtrlLeft},
        {"F1", keys::kF1},
        {"F10", keys::kF1 + 9},
        {"F12", keys::kF12},
        {"Ctrl+Break", keys::kCtrlBreak},
        {"F13", std::nullopt},
        {"F0", std::nullopt},
        {"ctrl+a", std::nullopt},
        {"Ctrl+1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys::FromName(c.name), c.key) << c.name;
}

// Whether the key codes of `typed` stand one after another anywhere in `bytes`.
bool HoldsKeys(const std::vector<unsigned char>& bytes, std::string_view typed) {
    std::vector<unsigned char> pattern;
    for (const char ch : typed) {
        // Through unsigned char first, since a plain char may be signed and a code above 0x7F
        // would then widen to a different key code.
        const KeyCode key = static_cast<unsigned char>(ch);
        unsigned char raw[sizeof key];
        // The key's bytes are taken in the machine's own order, the way a KeyCode lies in the
        // keyboard's memory.
        std::memcpy(raw, &key, sizeof key);
        pattern.insert(pattern.end(), std::begin(raw), std::end(raw));
    }
    return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
}

// Copies the bytes of the object itself, so a key is seen only if the buffer is a member; memory
// reached through a pointer would not be scanned.
std::vector<unsigned char> MemoryOf(const Keyboard& keyboard) {
    const std::span<const unsigned char> raw(reinterpret_cast<const unsigned char*>(&keyboard),
                                             sizeof keyboard);
    return {raw.begin(), raw.end()};
}

TEST(Keyboard, KeepsNoKeyInItsMemoryOnceReadOrCleared) {
    Keyboard keyboard;
    for (const char ch : std::string_view("Tr0ub4dor"))
        keyboard.Push(static_cast<unsigned char>(ch));
    // Proves that the search can find keys at all; without it the checks for their absence below
    // could pass for the wrong reason.
    ASSERT_TRUE(HoldsKeys(MemoryOf(keyboard), "Tr0ub4dor")) << "the scan cannot see keys in the buffer";
    std::string read;
    while (const auto key = keyboard.Pop())
        read += static_cast<char>(*key);
    EXPECT_EQ(read, "Tr0ub4dor");
    EXPECT_FALSE(HoldsKeys(MemoryOf(keyboard), "Tr0ub4dor"));
    // Keys typed ahead and then dropped leave nothing either, nor does one read key of them.
    for (const char ch : std::string_view("s3same"))
        keyboard.Push(static_cast<unsigned char>(ch));
    keyboard.Pop();
    keyboard.Clear();
    EXPECT_TRUE(keyboard.Empty());
    // The five keys that Clear dropped unread; the next check looks for the single key 's', which
    // was both popped and among those dropped.
    EXPECT_FALSE(HoldsKeys(MemoryOf(keyboard), "3same"));
    EXPECT_FALSE(HoldsKeys(MemoryOf(keyboard), "s"));
    // The buffer goes on working after wrapping round its whole capacity.
    for (size_t i = 0; i < Keyboard::kCapacity + 3; ++i) {
        ASSERT_TRUE(keyboard.Push('a'));
        ASSERT_EQ(keyboard.Pop(), KeyCode{'a'});
    }
    EXPECT_TRUE(keyboard.Push('z'));
    EXPECT_EQ(keyboard.Pop(), KeyCode{'z'});
    EXPECT_EQ(keyboard.Pop(), std::nullopt);
}

TEST(SecretString, WipeClearsTheWholeBufferNotJustTheText) {
    for (const size_t length : {size_t{3}, size_t{100}}) { // the inline buffer, and a block of its own
        SecretString secret(length, 'x');
        secret = "ab"; // the buffer still holds the longer text beyond the new end
        // Taken before the wipe, so that the old storage is what gets inspected. Should Wipe move
        // to another buffer, the ASSERT on data() stops the test before this pointer is read.
        const char* buffer = secret.data();
        const size_t capacity = secret.capacity();
        secret.Wipe();
        EXPECT_TRUE(secret.empty());
        ASSERT_EQ(secret.data(), buffer);
        EXPECT_EQ(std::string(buffer, capacity), std::string(capacity, '\0')) << length;
    }
}

TEST(Charset, HoldsThePcGlyphs) {
    EXPECT_EQ(kCharset[' '], (std::array<uint8_t, 16>{}));
    for (const uint8_t row : kCharset[0xDB])
        EXPECT_EQ(row, 0xFF); // the full block
    // Counts lit pixels instead of fixing the shape of the letter: enough to tell a drawn glyph
    // from an empty one.
    int lit = 0;
    for (const uint8_t row : kCharset['A'])
        lit += __builtin_popcount(row);
    EXPECT_GT(lit, 10);
}

// Rows and columns count from 1, pixels from 0: row 2, column 80 covers x 632 to 639 and y 16 to
// 31. The highest bit of a glyph row is its leftmost pixel. Every pixel of the cell is written, so
// `off` replaces whatever background was there.
void Paint(Display& display, int row, int column, uint8_t code, uint8_t on, uint8_t off) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            display.At((column - 1) * 8 + x, (row - 1) * 16 + y) =
                (kCharset[code][y] & (0x80 >> x)) ? on : off;
        }
    }
}

TEST(ScreenText, ReadsCharactersBlanksAndOtherCells) {
    Display display;
    display.mode = DisplayMode::Graphics;
    display.pixels.fill(8); // a dark-grey cell is one colour: a blank
    Paint(display, 1, 1, 'H', 15, 0);
    Paint(display, 1, 2, 0x82, 15, 0); // é
    Paint(display, 1, 4, 'X', 14, 0);  // not the console's colours
    Paint(display, 2, 80, '!', 15, 0);
    const auto lines = ReadScreenText(display);
    ASSERT_EQ(lines.size(), 30u);
    // Column 3 was never painted and reads as a blank; the X in colour 14 reads as '?'. Blanks
    // after the last character are cut, so the line ends at column 4.
    EXPECT_EQ(lines[0], "H\xC3\xA9 ?");
    EXPECT_EQ(lines[1], std::string(79, ' ') + "!");
    EXPECT_EQ(lines[2], "");
    // Read as text copied out has it, the cell that is no character is a blank.
    const auto copied = ReadScreenText(display, NoCharacter::Blank);
    // With the X now a blank too, it falls among the trailing blanks and the line ends after the
    // é.
    EXPECT_EQ(copied[0], "H\xC3\xA9");
    EXPECT_EQ(copied[1], lines[1]);
}

TEST(ScreenText, ReadsTheTextModeScreen) {
    // The mode is left as constructed, which must be text mode: 25 lines here against 30 in
    // graphics. TextAt counts from 0, so (24, 79) is the last cell.
    Display display;
    display.TextAt(0, 0) = 'O';
    display.TextAt(0, 1) = 'K';
    display.TextAt(24, 79) = 0xB0;
    const auto lines = ReadScreenText(display);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "OK");
    EXPECT_EQ(lines[24], std::string(79, ' ') + "\xE2\x96\x91");
}

} // namespace
} // namespace brenix::machine

TEST(EscapeControls, ShowsEveryControlCharacterAndLeavesOtherTextAlone) {
    // The fields are std::string with a given length where needed, since a NUL would end a C
    // string early. Each escaped byte is shown by itself, so the C1 control U+0085, two bytes in
    // UTF-8, becomes \xC2\x85, while U+00A0 passes unchanged.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text, ÄÖÜ and €", "plain text, ÄÖÜ and €"},
        {"tab\tline\nend\r", "tab\\x09line\\x0Aend\\x0D"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"esc\x1B[2J del\x7F", "esc\\x1B[2J del\\x7F"},
        {"csi\xC2\x9B"
         "2J nel\xC2\x85",
         "csi\\xC2\\x9B2J nel\\xC2\\x85"},            // C1 controls as UTF-8
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},             // the first character past C1
        {"lone\x9B byte\xFF", "lone\\x9B byte\\xFF"}, // not UTF-8
        {"cut\xE2\x82", "cut\\xE2\\x82"},
        {"overlong\xC0\xAF", "overlong\\xC0\\xAF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brenix::EscapeControls(c.text), c.shown) << ::testing::PrintToString(c.text);
}
