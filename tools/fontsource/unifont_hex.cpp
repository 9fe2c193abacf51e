/*
 * Turns the text of a .hex font into glyph records, one line at a time. The reader cleans up each
 * line and passes the rest to a parser, which splits it at the first colon, reads the code before
 * it and packs the digits after it into sixteen row values. The first bad line ends the whole read
 * with an Error, and the glyphs gathered up to then are dropped.
 */
#include "tools/fontsource/unifont_hex.h"

#include <cerrno>
#include <string_view>

#include "base/hex.h"

namespace brenix::fontsource {
namespace {

constexpr int kRows = 16;
constexpr size_t kMaxCodeDigits = 8;

// The value of a whole hexadecimal text of 1 to 8 digits.
bool ParseHexNumber(std::string_view text, uint32_t& value) {
    // Eight digits fill the 32 bits of `value` exactly, so the shifts below push no digit off the
    // top.
    if (text.empty() || text.size() > kMaxCodeDigits) return false;
    value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

bool ParseGlyphLine(std::string_view line, HexGlyph& glyph) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    uint32_t code = 0;
    if (!ParseHexNumber(line.substr(0, colon), code)) return false;
    const std::string_view bits = line.substr(colon + 1);
    if (bits.size() != 32 && bits.size() != 64) return false;
    glyph.code = static_cast<char32_t>(code);
    glyph.width = static_cast<int>(bits.size() / 4);
    // 2 digits a row for a narrow glyph, 4 for a wide one, so row 3 of a wide glyph starts at
    // digit 12.
    const size_t digitsPerRow = bits.size() / kRows;
    for (size_t row = 0; row < kRows; ++row) {
        unsigned rowBits = 0;
        for (size_t k = 0; k < digitsPerRow; ++k) {
            const int digit = HexDigit(bits[row * digitsPerRow + k]);
            if (digit < 0) return false;
            rowBits = rowBits << 4 | static_cast<unsigned>(digit);
        }
        glyph.rows[row] = static_cast<uint16_t>(rowBits);
    }
    return true;
}

} // namespace

Result<std::vector<HexGlyph>> ReadUnifontHex(std::istream& in, const std::string& name) {
    std::vector<HexGlyph> glyphs;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // getline takes off only the '\n'; with CRLF line ends the '\r' left behind would make 33
        // or 65 digits.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        HexGlyph glyph;
        if (!ParseGlyphLine(line, glyph)) {
            return Error{name + ":" + std::to_string(lineNumber) +
                         ": not a glyph line: expected CODE:BITS with 32 or 64 hex digits of bits"};
        }
        glyphs.push_back(glyph);
    }
    // The loop ends both at the end of the input and on a failure; badbit tells the two apart.
    if (in.bad()) return SystemError("cannot read " + name, errno);
    return glyphs;
}

} // namespace brenix::fontsource
