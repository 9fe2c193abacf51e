/*
 * Prints a font image as text: its size and header records, then one table row for each character
 * code. Two neighbouring index records bound a glyph's data, and the column count derived from
 * them decides which warnings follow the row and whether a picture can be drawn. Faults are noted
 * in the row and the listing carries on, so a damaged font can still be inspected.
 */
#include "tools/mkqbf/dump.h"

#include <algorithm>
#include <cstdio>

#include "base/cp437.h"
#include "tools/mkqbf/font_format.h"

namespace brenix::mkqbf {

void Dump(const std::string& name, const FontImage& font, bool pictures, std::ostream& out) {
    const int bandCount = font.Record(1);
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
        const int start = font.Record(IndexRecord(code));
        // The next code's start doubles as this glyph's exclusive end, so the last code needs one
        // index record beyond its own. With 2 bands, a span of 5 records gives (5 + 1) / 2 = 3
        // columns.
        const int stop = font.Record(IndexRecord(code + 1));
        // Columns as the renderer's loop counts them: a part column at the end counts as one.
        const int columns = bandCount >= 1 && stop > start ? (stop - start + bandCount - 1) / bandCount : 0;
        std::string glyph;
        AppendUtf8(glyph, static_cast<uint8_t>(code));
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
        // The last record used is stop - 1. Halving rounds down, so a final record cut short
        // counts as past the end: 1001 bytes hold 500 whole records, and a stop of 502 is flagged.
        if (columns > 0 && stop - 1 > static_cast<int>(font.bytes.size() / 2)) out << "  (runs past the end)";
        out << "\n";
        if (!pictures || columns == 0 || start < 1) continue;
        constexpr int kMaxPictureColumns = 64;
        constexpr int kMaxPictureBands = 4;
        // The caps bound the output when bad records claim a huge glyph.
        const int shownColumns = std::min(columns, kMaxPictureColumns);
        const int shownBands = std::min(bandCount, kMaxPictureBands);
        for (int band = 0; band < shownBands; ++band) {
            for (int bit = 15; bit >= 0; --bit) {
                std::string line = "        ";
                for (int col = 0; col < shownColumns; ++col) {
                    // Data runs column by column, each column's bands from the top down: with
                    // start 300 and 2 bands, column 3, band 1 is record 307.
                    const auto word = static_cast<uint16_t>(font.Record(start + col * bandCount + band));
                    line += (word >> bit & 1u) ? '#' : '.';
                }
                out << line << "\n";
            }
        }
        if (columns > shownColumns || bandCount > shownBands) out << "        (picture cut)\n";
    }
}

} // namespace brenix::mkqbf
