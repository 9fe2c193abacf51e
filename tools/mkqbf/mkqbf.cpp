// mkqbf: builds the label font file ("system2.qbf") from a bitmap font, and shows what a font file
// holds.
//
// The file is a flat array of 2-byte records, least significant byte first, numbered from 1:
//   1 bandCount, 2 spaceAdvance, 3 glyphGap,
//   4 to 227 the index: record (c - 29) is where the glyph of code c begins, for c = 33 to 256
//            (the entry of 256 only closes the glyph of 255),
//   228 on   the glyphs, column after column, each column bandCount words, bit 15 the top pixel.
// mkqbf writes fonts of one band (16 pixels tall), with each glyph cut to the columns it uses.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/cp437.h"
#include "platform/escape_text.h"

namespace {

// Code minus 29 gives the record of an index entry, so code 33 lands on record 4, just after the
// three header records. BuildFont and Dump write that 29 out, so a new first code has to change
// there too.
constexpr int kFirstCode = 33;
constexpr int kLastCode = 255;
constexpr int kIndexRecords = kLastCode + 1 - kFirstCode + 1; // 224, the closing entry included
constexpr int kFirstDataRecord = 3 + kIndexRecords + 1;       // 228
// This is also the largest int16_t, the type that index entries are stored in, so a higher limit
// would wrap a start record to a negative number.
constexpr int kMaxRecord = 32767;                             // record numbers are 16-bit
// One pixel row for each bit of a 16-bit column word. Both readers shift 0x8000 right by the row
// number, so a greater value would shift the pixel out of the word.
constexpr int kRows = 16;

// Printed after a usage error and also as the head of the help text.
constexpr std::string_view kUsage = "usage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n"
                                    "       mkqbf --dump [--pictures] FILE\n"
                                    "       mkqbf --help\n";

// The defaults and ranges quoted here are plain text. They have to be kept in step with the
// initial values in Options and the limits in ParseByteOption.
constexpr std::string_view kHelp =
    "Builds a label font file (system2.qbf) from a bitmap font, or shows what a font file holds.\n"
    "\n"
    "SOURCE is a unifont .hex file (lines CODE:HEX, 32 hex digits for an 8 x 16 glyph, 64 for\n"
    "16 x 16) or a BDF font no taller than 16 pixels. The glyphs of codes 33 to 255 are taken in\n"
    "code page 437 order; blank columns at the left and right of each glyph are dropped, so the\n"
    "font is proportional, and a glyph with no pixels takes no columns.\n"
    "\n"
    "Options:\n"
    "  --space N      pen advance for a space and for codes 0 to 32, in pixels (0-255; default 4)\n"
    "  --gap N        pixels left after every glyph (0-255; default 1)\n"
    "  --bold         thicken each glyph: every column is ORed with the one before, so a glyph\n"
    "                 grows by one column\n"
    "  -o, --output FILE\n"
    "                 the font file to write (default system2.qbf); it is written in full under a\n"
    "                 temporary name beside it and then renamed, so a failed run leaves it alone\n"
    "  --dump FILE    print the header and the glyph table of a font file\n"
    "  --pictures     with --dump, draw each glyph as well\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written or holds bad data, 2 for\n"
    "bad arguments.\n";

// A failure with a message for the user.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Kept apart from Failure so that main can answer it with the usage text and exit status 2 instead
// of 1. ParseArguments and its helper throw it before any file is opened.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The columns of one glyph, left to right; bit 15 of a column is its top pixel.
using Columns = std::vector<uint16_t>;

// The initial values are the defaults for options not given. Building uses space, gap, bold and
// output; dumping uses pictures.
struct Options {
    int space = 4;
    int gap = 1;
    bool bold = false;
    std::string output = "system2.qbf";
    // The bitmap font to read when building, or the finished font file to show when dump is set.
    std::string source;
    bool dump = false;
    bool pictures = false;
};

// Pads to at least four digits, so 0xE9 becomes U+00E9. Even eight hex digits need only 11 bytes
// with the terminator, which fits the buffer.
std::string Hex(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

// Prefix for messages about a source line, such as "font.bdf:12: ". Lines count from 1, because
// the readers raise their counter before looking at a line.
std::string Where(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

// Returns -1 for a character that is no hex digit, so callers use the sign as their validity test.
// Both letter cases are accepted.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// On a bad digit, value is left holding the digits read so far, so it means something only when
// the result is true.
bool ParseHexNumber(std::string_view text, unsigned long& value) {
    // Eight digits fill 32 bits, so the later cast to char32_t cannot lose any.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<unsigned long>(digit);
    }
    return true;
}

// from_chars takes a minus sign but no plus sign and no leading space, and reports a number too
// large for long as an error. Comparing ptr with end refuses trailing text such as "12px".
// Negative values pass, so range checks are left to the callers.
bool ParseInt(std::string_view text, long& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Drops the blank columns at both sides; a glyph without pixels keeps none.
Columns Trim(const Columns& columns) {
    // Only the outer blanks go: {0, 5, 0, 3, 0} becomes {5, 0, 3}, the gap inside being part of
    // the glyph's shape.
    const auto first = std::find_if(columns.begin(), columns.end(), [](uint16_t c) { return c != 0; });
    if (first == columns.end()) return {};
    // The search runs backwards, and base() of the reverse iterator points one past the column
    // found, which is just the end the range constructor needs.
    const auto last = std::find_if(columns.rbegin(), columns.rend(), [](uint16_t c) { return c != 0; });
    return Columns(first, last.base());
}

// Spreads each column one pixel to the right: {A, B} becomes {A, A|B, B}.
Columns Embolden(const Columns& columns) {
    // Without this test an empty glyph would come out as one blank column and no longer take zero
    // records.
    if (columns.empty()) return {};
    Columns bold(columns.size() + 1, 0);
    for (size_t i = 0; i < bold.size(); ++i) {
        // The result is one column longer than the input, so the last step has no column of its
        // own and takes only the one before it.
        const uint16_t here = i < columns.size() ? columns[i] : 0;
        const uint16_t before = i > 0 ? columns[i - 1] : 0;
        bold[i] = static_cast<uint16_t>(here | before);
    }
    return bold;
}

// The code page 437 code each Unicode character of the font is wanted for (codes 33 to 255).
std::map<char32_t, int> WantedCharacters() {
    // Keyed by character because the sources name glyphs by Unicode number while the table is
    // indexed by code. If two codes shared a character, emplace would keep the lower one.
    std::map<char32_t, int> wanted;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        wanted.emplace(brenix::platform::Cp437ToUnicode(static_cast<uint8_t>(code)), code);
    }
    return wanted;
}

using GlyphTable = std::array<std::optional<Columns>, kLastCode + 1>;

// unifont .hex: one glyph a line, "CODE:BITS", BITS 32 hex digits (8 x 16) or 64 (16 x 16), a row
// after the other from the top.
void ReadHex(std::istream& in, const std::string& name, GlyphTable& glyphs) {
    const auto wanted = WantedCharacters();
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Lines may end in CR LF. getline strips only the LF, and a CR left behind would make the
        // digit count wrong.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto colon = line.find(':');
        unsigned long code = 0;
        // A view into line, good only until the next getline. Without a colon it is empty, so
        // bitsOk is false as well.
        const std::string_view bits =
            colon == std::string::npos ? "" : std::string_view(line).substr(colon + 1);
        // The length decides the glyph width, and checking each digit here lets the loops below
        // use HexDigit without testing for -1.
        const bool bitsOk = (bits.size() == 32 || bits.size() == 64) &&
                            std::all_of(bits.begin(), bits.end(), [](char c) { return HexDigit(c) >= 0; });
        if (colon == std::string::npos || !ParseHexNumber(std::string_view(line).substr(0, colon), code) ||
            !bitsOk) {
            throw Failure(Where(name, lineNumber) +
                          "not a glyph line: expected CODE:BITS with 32 or 64 hex digits of bits");
        }
        const auto it = wanted.find(static_cast<char32_t>(code));
        // Comes after the format checks, so a malformed line stops the run even when its character
        // is not one the font needs.
        if (it == wanted.end()) continue;
        // Sixteen rows of four-pixel digits: 32 digits make 32 * 4 / 16 = 8 pixels, and 64 make
        // 16.
        const size_t width = bits.size() / 4; // 8 or 16 pixels
        const size_t digitsPerRow = width / 4;
        Columns columns(width, 0);
        for (int row = 0; row < kRows; ++row) {
            unsigned rowBits = 0;
            for (size_t k = 0; k < digitsPerRow; ++k) {
                // Digits of a row are joined with the leftmost in the highest bits. For an 8-pixel
                // glyph, row 3 is digits 6 and 7.
                rowBits = rowBits << 4 | static_cast<unsigned>(HexDigit(bits[row * digitsPerRow + k]));
            }
            for (size_t col = 0; col < width; ++col) {
                // Turns rows into columns: the leftmost pixel is the highest bit of the row, so
                // with width 8 column 0 tests bit 7. It is stored at bit 15 - row of its column.
                if (rowBits >> (width - 1 - col) & 1u) columns[col] |= static_cast<uint16_t>(0x8000u >> row);
            }
        }
        // A later line for the same character replaces the earlier one.
        glyphs[static_cast<size_t>(it->second)] = std::move(columns);
    }
    // The loop ends at the end of the file as well as on a read error, and only bad() tells the
    // error apart.
    if (in.bad()) throw Failure("cannot read " + name + ": " + std::strerror(errno));
}

// BDF: each glyph's box (BBX width height xoff yoff) is placed on the font's baseline, the cell being
// FONT_ASCENT + FONT_DESCENT rows tall (FONTBOUNDINGBOX where those are missing), centred in 16 rows.
void ReadBdf(std::istream& in, const std::string& name, GlyphTable& glyphs) {
    const auto wanted = WantedCharacters();
    // -1 marks a metric not seen yet. The metrics are consulted when a BITMAP is reached, so they
    // must come before the first one.
    long ascent = -1;
    long descent = -1;
    long boxHeight = -1;
    long boxYOffset = 0;
    std::string line;
    int lineNumber = 0;

    // Captures lineNumber by reference, so the message names the line being read, bitmap rows
    // included. It always throws, and the code after each call relies on that.
    auto fail = [&](const std::string& what) { throw Failure(Where(name, lineNumber) + what); };
    // Reads what is left of the line after the keyword. The exact count is enforced, so callers
    // may index the result without checking its size.
    auto numbers = [&](std::istringstream& words, size_t count) {
        std::vector<long> values;
        std::string word;
        while (words >> word) {
            long value = 0;
            if (!ParseInt(word, value)) fail("bad number \"" + word + "\"");
            values.push_back(value);
        }
        if (values.size() != count) fail("expected " + std::to_string(count) + " numbers");
        return values;
    };

    // ENCODING, BBX and BITMAP count only between STARTCHAR and ENDCHAR. Keywords that match no
    // branch are passed over.
    bool inChar = false;
    long encoding = -1;
    std::vector<long> bbx;
    int topRow = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "FONT_ASCENT") {
            ascent = numbers(words, 1)[0];
        } else if (keyword == "FONT_DESCENT") {
            descent = numbers(words, 1)[0];
        } else if (keyword == "FONTBOUNDINGBOX") {
            const auto box = numbers(words, 4);
            boxHeight = box[1];
            boxYOffset = box[3];
        } else if (keyword == "STARTCHAR") {
            inChar = true;
            // Both values are reset for each glyph, so one that lacks ENCODING or BBX cannot
            // inherit them from the glyph before.
            encoding = -1;
            bbx.clear();
        } else if (keyword == "ENCODING" && inChar) {
            std::string word;
            words >> word;
            // Only the first word is read, so "ENCODING -1 65" counts as -1 and the glyph is
            // dropped further down.
            if (!ParseInt(word, encoding)) fail("bad ENCODING");
        } else if (keyword == "BBX" && inChar) {
            bbx = numbers(words, 4);
            // These limits bound the column buffer and the row arithmetic below: a row has at most
            // 64 pixels, which is 16 hex digits.
            if (bbx[0] < 0 || bbx[0] > 64 || bbx[1] < 0 || bbx[1] > 64 || bbx[2] < -64 || bbx[2] > 64 ||
                bbx[3] < -64 || bbx[3] > 64) {
                fail("BBX out of range (width and height 0 to 64, offsets -64 to 64)");
            }
        } else if (keyword == "BITMAP" && inChar) {
            if (bbx.empty()) fail("BITMAP before BBX");
            // If either metric is missing, both are derived from the font's box. A height of 16
            // with a y offset of -4 gives an ascent of 12 and a descent of 4.
            if (ascent < 0 || descent < 0) {
                if (boxHeight < 0) fail("no FONT_ASCENT, FONT_DESCENT or FONTBOUNDINGBOX before the glyphs");
                ascent = boxHeight + boxYOffset;
                descent = -boxYOffset;
            }
            const long cellHeight = ascent + descent;
            if (ascent < 0 || descent < 0 || cellHeight > kRows) {
                fail("the font is " + std::to_string(cellHeight) + " pixels tall; a label font holds 16");
            }
            // An odd spare row goes to the bottom: a 13-row cell gets one blank row above and two
            // below.
            topRow = static_cast<int>((kRows - cellHeight) / 2);
            const long width = bbx[0];
            const long height = bbx[1];
            // Pixel columns run from xoff; a wide buffer keeps negative offsets, trimming drops the rest.
            Columns columns(static_cast<size_t>(width), 0);
            // Rows are padded to whole bytes, so a width of 9 needs 4 digits. A longer row is
            // accepted if its digit count is even, and the extra digits are ignored.
            const size_t digits = static_cast<size_t>((width + 7) / 8 * 2);
            for (long row = 0; row < height; ++row) {
                // Takes the rows from the same stream as the outer loop, which then carries on at
                // the line after the bitmap. This also keeps a row of hex digits from being taken
                // for a keyword.
                if (!std::getline(in, line)) fail("the file ends inside a BITMAP");
                ++lineNumber;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.size() < digits || line.size() % 2 != 0 ||
                    !std::all_of(line.begin(), line.end(), [](char c) { return HexDigit(c) >= 0; })) {
                    fail("bad bitmap row: expected " + std::to_string(digits) + " hex digits");
                }
                // bbx[3] + height is the box's top edge above the baseline. With topRow 1, ascent
                // 11, height 7 and offset 0, row 0 lands on y = 1 + 11 - 7 = 5, and the last row
                // on 11, just above the baseline.
                const long y = topRow + ascent - (bbx[3] + height) + row;
                for (long col = 0; col < width; ++col) {
                    // Each digit holds four pixels, the leftmost in bit 3, so column 5 is bit 2 of
                    // the second digit.
                    const int digit = HexDigit(line[static_cast<size_t>(col / 4)]);
                    if (!(digit >> (3 - col % 4) & 1)) continue;
                    // Tested only for set pixels, so blank rows of a box may stick out of the 16
                    // rows.
                    if (y < 0 || y >= kRows) {
                        fail("glyph " + std::to_string(encoding) + " has pixels outside the 16 rows");
                    }
                    columns[static_cast<size_t>(col)] |= static_cast<uint16_t>(0x8000u >> y);
                }
            }
            const auto it = wanted.find(static_cast<char32_t>(encoding));
            // An encoding of -1 marks a glyph without a code. Its bitmap has still been read and
            // checked, which keeps the stream in step.
            if (encoding >= 0 && it != wanted.end()) {
                // The offset only shifts the glyph inside its box: trimming makes it irrelevant.
                glyphs[static_cast<size_t>(it->second)] = std::move(columns);
            }
        } else if (keyword == "ENDCHAR") {
            inChar = false;
        }
    }
    // As in ReadHex, reaching the end of the file is normal and only a real read error is
    // reported.
    if (in.bad()) throw Failure("cannot read " + name + ": " + std::strerror(errno));
}

GlyphTable ReadSource(const std::string& name) {
    // The type is checked before opening, because opening a named pipe for reading could block
    // until a writer appears.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) throw Failure("cannot read " + name + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw Failure(name + " is not a regular file");
    std::ifstream in(name, std::ios::binary);
    if (!in) throw Failure("cannot read " + name + ": " + std::strerror(errno));
    std::string first;
    // Skips blank lines to find the first one with text, which decides the format. An empty file
    // falls through to ReadHex and is refused below for holding no glyph.
    while (std::getline(in, first) && first.find_first_not_of(" \t\r") == std::string::npos) {
    }
    // A getline that met the end of the file can leave the stream failed, and seekg does nothing
    // on a failed stream, so the state has to be cleared first.
    in.clear();
    in.seekg(0);
    GlyphTable glyphs;
    if (first.rfind("STARTFONT", 0) == 0) {
        ReadBdf(in, name, glyphs);
    } else {
        ReadHex(in, name, glyphs);
    }
    // One glyph is enough to pass. The remaining gaps are left for main to warn about.
    if (std::none_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.has_value(); })) {
        throw Failure(name + " holds no glyph for the characters of code page 437");
    }
    return glyphs;
}

// Grows one array in which element i is record i + 1. The index is reserved first, then each glyph
// is appended and its start noted, so starts never decrease and each glyph ends where the next
// begins.
std::vector<int16_t> BuildFont(const GlyphTable& glyphs, const Options& options) {
    std::vector<int16_t> records = {1, static_cast<int16_t>(options.space),
                                    static_cast<int16_t>(options.gap)};
    // Reserves records 4 to 227, so the first glyph appended becomes record 228.
    records.resize(kFirstDataRecord - 1, 0);
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        // Set before the columns are appended, so it names the record they will begin at. Code 33
        // fills element 3, record 4, with 227 + 1 = 228.
        records[static_cast<size_t>(code - 29 - 1)] = static_cast<int16_t>(records.size() + 1);
        const auto& source = glyphs[static_cast<size_t>(code)];
        // The start is already noted, and the next code gets the same one, so a missing glyph has
        // length zero.
        if (!source) continue;
        const Columns columns = options.bold ? Embolden(Trim(*source)) : Trim(*source);
        // A column whose top pixel is set becomes a negative int16_t. The bits are unchanged, and
        // WriteAtomically casts back to unsigned before splitting them.
        records.insert(records.end(), columns.begin(), columns.end());
        // The record after the last glyph is named by the closing entry, so it must be a record too.
        if (records.size() + 1 > kMaxRecord) {
            throw Failure("the glyphs need " + std::to_string(records.size()) +
                          " records; a font file holds at most 32767");
        }
    }
    // Element 226 is record 227, the entry of code 256. The check in the loop keeps this value
    // within 32767.
    records[kIndexRecords + 3 - 1] = static_cast<int16_t>(records.size() + 1); // closes code 255
    return records;
}

// Writes under a temporary name in the same directory, then renames: the output is either the old
// file or the whole new one, and a target that is not a regular file is left alone.
void WriteAtomically(const std::string& path, const std::vector<int16_t>& records) {
    std::string bytes;
    bytes.reserve(records.size() * 2);
    for (const int16_t record : records) {
        // Made unsigned so that shifting a negative record cannot bring in sign bits. Record 228
        // (0x00E4) is written as the bytes E4 00, whatever the byte order of the machine.
        const auto word = static_cast<uint16_t>(record);
        bytes += static_cast<char>(word & 0xFF);
        bytes += static_cast<char>(word >> 8);
    }
    // ReplaceFile reports failure through its result, which is turned into a Failure here so that
    // main handles it like the others.
    brenix::ReplaceOptions options;
    options.newFileMode = 0666;
    if (brenix::Status written = brenix::ReplaceFile(path, bytes, options); !written)
        throw Failure(written.error().message);
}

// A font file as the renderer sees it: records past the end read as 0, a record cut by the end
// keeps its one byte as the low byte.
struct FontImage {
    std::string bytes;
    // Accepts any record number, so Dump can follow index entries of a damaged file without
    // checking them against the file size first.
    int16_t Record(int32_t n) const {
        if (n < 1) return 0;
        const size_t at = static_cast<size_t>(n - 1) * 2;
        // The cast to unsigned char matters: a plain char may be signed, and a byte of 0x80 or
        // more would then fill the upper bits.
        const unsigned low = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
        const unsigned high = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0;
        return static_cast<int16_t>(low | high << 8);
    }
};

FontImage ReadFont(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) throw Failure("cannot read " + name + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw Failure(name + " is not a regular file");
    std::ifstream in(name, std::ios::binary);
    if (!in) throw Failure("cannot read " + name + ": " + std::strerror(errno));
    // Only records 1 to 32767 can be addressed; the rest of a larger file is never read.
    FontImage font;
    // Sized for the largest readable font, 65534 bytes, and cut back once the real length is
    // known.
    font.bytes.resize(static_cast<size_t>(kMaxRecord) * 2);
    in.read(font.bytes.data(), static_cast<std::streamsize>(font.bytes.size()));
    // A file shorter than the buffer sets the end and fail bits, which is the usual case here, so
    // only bad() counts as an error.
    if (in.bad()) throw Failure("cannot read " + name + ": " + std::strerror(errno));
    // Drops the zero filler, so that bytes.size() is the number of bytes read and Dump can notice
    // a cut record.
    font.bytes.resize(static_cast<size_t>(in.gcount()));
    return font;
}

void Dump(const std::string& name, bool pictures, std::ostream& out) {
    const FontImage font = ReadFont(name);
    const int bandCount = font.Record(1);
    // Rounds up, so a record of which only one byte is present is counted: 457 bytes show as 229
    // records.
    out << name << ": " << font.bytes.size() << " bytes, " << (font.bytes.size() + 1) / 2 << " records";
    if (font.bytes.size() % 2 != 0) out << " (the last one cut short)";
    out << "\n";
    out << "bandCount     " << bandCount;
    if (bandCount >= 1) {
        out << " (glyphs " << 16 * bandCount << " pixels tall)\n";
    } else {
        out << " (below 1: no glyph is drawn)\n";
    }
    out << "spaceAdvance  " << font.Record(2) << "\n";
    out << "glyphGap      " << font.Record(3) << "\n";
    out << "\ncode  char   start    stop  columns\n";
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        // A glyph stops where the next code's entry says, so the entry of code 256 serves as the
        // stop for 255.
        const int start = font.Record(code - 29);
        const int stop = font.Record(code - 28);
        // Columns as the renderer's loop counts them: a part column at the end counts as one.
        const int columns = bandCount >= 1 && stop > start ? (stop - start + bandCount - 1) / bandCount : 0;
        std::string glyph;
        brenix::platform::AppendUtf8(glyph, static_cast<uint8_t>(code));
        if (code == 255) glyph = " "; // a no-break space
        char row[64];
        std::snprintf(row, sizeof row, "%4d  ", code);
        out << row << glyph;
        if (bandCount >= 1) {
            std::snprintf(row, sizeof row, "    %6d  %6d  %7d", start, stop, columns);
        } else {
            std::snprintf(row, sizeof row, "    %6d  %6d  %7s", start, stop, "-");
        }
        out << row;
        if (columns > 0 && start < 1) out << "  (bad start record: drawing it is an error)";
        // stop - 1 is the glyph's last record, compared with whole records only. In a file of 457
        // bytes, 228 are whole, so a glyph that uses the half record 229 is marked.
        if (columns > 0 && stop - 1 > static_cast<int>(font.bytes.size() / 2)) out << "  (runs past the end)";
        out << "\n";
        // A column count above 0 implies a bandCount of at least 1, so the picture code below can
        // rely on it.
        if (!pictures || columns == 0 || start < 1) continue;
        constexpr int kMaxPictureColumns = 64;
        constexpr int kMaxPictureBands = 4;
        // Entries and bandCount come straight from the file and can be as large as 32767, so the
        // picture is limited to keep the output readable.
        const int shownColumns = std::min(columns, kMaxPictureColumns);
        const int shownBands = std::min(bandCount, kMaxPictureBands);
        for (int band = 0; band < shownBands; ++band) {
            for (int bit = 15; bit >= 0; --bit) {
                std::string line = "        ";
                for (int col = 0; col < shownColumns; ++col) {
                    // The bands of a column are stored next to each other, so one step right skips
                    // bandCount records. Records past the end read as 0 and are drawn as dots.
                    const auto word = static_cast<uint16_t>(font.Record(start + col * bandCount + band));
                    line += (word >> bit & 1u) ? '#' : '.';
                }
                out << line << "\n";
            }
        }
        if (columns > shownColumns || bandCount > shownBands) out << "        (picture cut)\n";
    }
}

int ParseByteOption(const std::string& option, const std::string& value) {
    long n = 0;
    // ParseInt lets negative numbers through, so both ends are tested here. Values this small
    // always fit the int16_t header records.
    if (!ParseInt(value, n) || n < 0 || n > 255) {
        throw UsageError(option + " wants a number from 0 to 255, not \"" + value + "\"");
    }
    return static_cast<int>(n);
}

// Reads all arguments first and checks their combinations afterwards, so options and the file name
// may come in any order. A repeated option overrides the earlier value.
Options ParseArguments(int argc, char** argv, bool& help) {
    Options options;
    std::vector<std::string> operands;
    bool outputGiven = false;
    bool buildOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only long options take the --name=value form. "-o=FILE" is not split and ends up as an
        // unknown option.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        // Uses the part after "=" if there was one, otherwise the next argument, moving i so that
        // the loop does not read it again. That argument is taken as it is, even if it starts with
        // a dash.
        auto takeValue = [&]() {
            if (hasValue) return value;
            if (i + 1 >= argc) throw UsageError(arg + " wants a value");
            return std::string(argv[++i]);
        };
        // Refuses forms such as --bold=1, where the value would otherwise be dropped without a
        // word.
        auto noValue = [&]() {
            if (hasValue) throw UsageError(arg + " takes no value");
        };
        if (arg == "-h" || arg == "--help") {
            noValue();
            help = true;
        } else if (arg == "--space") {
            options.space = ParseByteOption(arg, takeValue());
            // Remembers that the option was given, because a value equal to the default could not
            // be told apart later when --dump is checked.
            buildOptions = true;
        } else if (arg == "--gap") {
            options.gap = ParseByteOption(arg, takeValue());
            buildOptions = true;
        } else if (arg == "--bold") {
            noValue();
            options.bold = true;
            buildOptions = true;
        } else if (arg == "-o" || arg == "--output") {
            options.output = takeValue();
            if (options.output.empty()) throw UsageError(arg + " wants a file name");
            outputGiven = true;
        } else if (arg == "--dump") {
            noValue();
            options.dump = true;
        } else if (arg == "--pictures") {
            noValue();
            options.pictures = true;
        } else if (arg == "--") {
            // Everything after "--" is a file name, which allows names that begin with a dash.
            operands.insert(operands.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else {
            operands.push_back(arg);
        }
    }
    // Help skips the combination checks and needs no file. A malformed or unknown option anywhere
    // on the line is still an error, since the loop has run to the end.
    if (help) return options;
    if (options.dump && (buildOptions || outputGiven)) {
        throw UsageError("--dump only reads a font: it takes no --space, --gap, --bold or -o");
    }
    if (options.pictures && !options.dump) throw UsageError("--pictures goes with --dump");
    if (operands.size() != 1) {
        throw UsageError(operands.empty() ? (options.dump ? "--dump wants a FILE" : "no SOURCE given")
                                          : "more than one file given");
    }
    options.source = operands[0];
    return options;
}

} // namespace

int main(int argc, char** argv) {
    bool help = false;
    Options options;
    // Arguments have their own try block, so that bad usage gives status 2 and everything after it
    // gives 1.
    try {
        options = ParseArguments(argc, argv, help);
    } catch (const UsageError& error) {
        std::cerr << "mkqbf: " << brenix::EscapeControls(error.what()) << "\n"
                  << kUsage << "Try 'mkqbf --help'.\n";
        return 2;
    }
    if (help) {
        std::cout << kUsage << "\n" << kHelp;
        return 0;
    }
    try {
        if (options.dump) {
            // The dump is put together in memory, so a font that cannot be read leaves nothing on
            // standard output.
            std::ostringstream text;
            Dump(options.source, options.pictures, text);
            std::cout << text.str() << std::flush;
            // The flush above makes a failed write, such as on a full disk, show in the stream
            // state before it is turned into the exit status.
            return std::cout ? 0 : 1;
        }
        const GlyphTable glyphs = ReadSource(options.source);
        for (int code = kFirstCode; code <= kLastCode; ++code) {
            const char32_t ch = brenix::platform::Cp437ToUnicode(static_cast<uint8_t>(code));
            if (!glyphs[static_cast<size_t>(code)]) {
                // Only a warning: the font is still built, and the exit status stays 0.
                std::cerr << "mkqbf: warning: " << brenix::EscapeControls(options.source)
                          << " has no glyph for code " << code << " (" << Hex(ch) << "); it is left empty\n";
            }
        }
        // BuildFont finishes before the writing starts, so a font with too many records fails with
        // the output file untouched.
        WriteAtomically(options.output, BuildFont(glyphs, options));
    } catch (const Failure& error) {
        std::cerr << "mkqbf: " << brenix::EscapeControls(error.what()) << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "mkqbf: out of memory\n";
        return 1;
    }
    return 0;
}
