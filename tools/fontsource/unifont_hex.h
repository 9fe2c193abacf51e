// Reading unifont's .hex font source: one glyph a line, "CODE:BITS", CODE the Unicode character in
// hexadecimal and BITS 32 hexadecimal digits (8 x 16 pixels) or 64 (16 x 16), a row after the other
// from the top.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "base/result.h"

namespace brenix::fontsource {

struct HexGlyph {
    char32_t code = 0;
    int width = 0; // 8 or 16 pixels
    // The 16 rows from the top; in a row, bit (width - 1) is the leftmost pixel.
    std::array<uint16_t, 16> rows{};

    bool Lit(int row, int column) const {
        return (rows[static_cast<size_t>(row)] >> (width - 1 - column)) & 1u;
    }
};

// Every glyph of the file, in file order. Blank lines and lines that start with '#' are passed over;
// any other line that is not a glyph line is an Error "NAME:LINE: not a glyph line: ...".
Result<std::vector<HexGlyph>> ReadUnifontHex(std::istream& in, const std::string& name);

} // namespace brenix::fontsource
