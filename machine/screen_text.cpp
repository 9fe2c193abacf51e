/*
 * Turns the screen back into text, one UTF-8 line per row. ReadScreenText walks the cells, taking
 * graphics cells through ReadCell and text mode cells straight from the display. ReadCell packs a
 * cell's pixels into a bitmap and looks it up in the map that GlyphCodes builds on first use and
 * then keeps.
 */
#include "machine/screen_text.h"

#include <array>
#include <map>

#include "base/cp437.h"
#include "machine/charset.h"

namespace brenix::machine {
namespace {

using Bitmap = std::array<uint8_t, 16>;

// Glyph pictures to codes. Where codes share a picture, the printable ASCII one wins, then the others
// in order.
const std::map<Bitmap, int>& GlyphCodes() {
    static const std::map<Bitmap, int> codes = [] {
        std::map<Bitmap, int> m;
        // emplace leaves an existing entry alone, so the order of these loops decides which code a
        // shared picture gets.
        for (int code = 32; code < 127; ++code)
            m.emplace(kCharset[code], code);
        for (int code = 128; code < 256; ++code)
            m.emplace(kCharset[code], code);
        for (int code = 1; code < 32; ++code)
            m.emplace(kCharset[code], code);
        m.emplace(kCharset[127], 127);
        return m;
    }();
    return codes;
}

constexpr int kNoCharacter = -1;
constexpr int kBlank = 32;

} // namespace

int ReadCell(const Display& display, int row, int column) {
    const int x0 = (column - 1) * 8;
    const int y0 = (row - 1) * 16;
    const uint8_t first = display.At(x0, y0);
    bool uniform = true;
    bool textColours = true;
    Bitmap bitmap{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t c = display.At(x0 + x, y0 + y);
            if (c != first) uniform = false;
            if (c == 15) {
                // The leftmost pixel is the top bit: x = 0 sets 0x80, x = 7 sets 0x01.
                bitmap[y] = static_cast<uint8_t>(bitmap[y] | (0x80 >> x));
            } else if (c != 0) {
                textColours = false;
            }
        }
    }
    // Must come before the colour test: a cell filled with colour 7 is a blank, though its colour
    // is not a text colour.
    if (uniform) return kBlank;
    if (!textColours) return kNoCharacter;
    const auto& codes = GlyphCodes();
    const auto it = codes.find(bitmap);
    return it == codes.end() ? kNoCharacter : it->second;
}

std::vector<std::string> ReadScreenText(const Display& display, NoCharacter other) {
    std::vector<std::string> lines;
    const bool graphics = display.mode == DisplayMode::Graphics;
    const int rows = graphics ? 30 : Display::kTextRows;
    for (int row = 1; row <= rows; ++row) {
        std::string line;
        size_t keep = 0;
        for (int column = 1; column <= 80; ++column) {
            int code = graphics ? ReadCell(display, row, column) : display.TextAt(row - 1, column - 1);
            if (code == kNoCharacter && other == NoCharacter::Blank) code = kBlank;
            if (code == kNoCharacter) {
                line += '?';
            } else {
                AppendUtf8(line, static_cast<uint8_t>(code));
            }
            // Counts bytes, not columns, as a character may take several in UTF-8; codes 0 and 255
            // are cut like blanks at the line's end.
            if (code != kBlank && code != 0 && code != 255) keep = line.size();
        }
        line.resize(keep);
        lines.push_back(line);
    }
    return lines;
}

} // namespace brenix::machine
