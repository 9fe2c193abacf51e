// The label font renderer. Every call reads the header, the index entries and the column words it
// needs straight from the open file, one record at a time, so the file is the only state there is.
//
// All arithmetic is signed 16-bit through Add16 and Mul16: a damaged font that drives a counter, a
// record number or a coordinate past 32767 ends the program with "Overflow" instead of wrapping round
// into a loop that never finishes.
#include "fonttext/font_text.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "fonttext/font_note.h"
#include "services/int16.h"

namespace brenix {

void OpenFontFile(std::string_view name, int fileNumber, CallSite site) {
    // Opening makes a missing file empty, and an empty font draws no label: the user is told once,
    // beside the screen, as for a font that is there but cannot be read as one.
    const std::string path(name);
    struct stat info {};
    const bool missing = ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    OpenRecordFile(name, fileNumber, 2, site);
    NoteFontFile(path, missing);
}

void DrawFontText(std::string_view text, int16_t x, int16_t y, int colour, int fileNumber) {
    const int16_t bandCount = ReadRecord(fileNumber, 1);
    const int16_t spaceAdvance = ReadRecord(fileNumber, 2);
    const int16_t glyphGap = ReadRecord(fileNumber, 3);

    int16_t penOffset = 0;
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        // Record (code - 29) holds where the glyph of a code begins.
        const int16_t c = Add16(static_cast<unsigned char>(text[i]), -29);
        if (c <= 3) {
            penOffset = Add16(penOffset, spaceAdvance);
            continue;
        }
        const int16_t start = ReadRecord(fileNumber, c);
        const int16_t stop = ReadRecord(fileNumber, Add16(c, 1));
        const int16_t limit = Add16(stop, -1);
        const int16_t step = bandCount;

        // With no bands a column takes no records, so the column counter would never move: such a
        // glyph is drawn as nothing.
        if (step != 0) {
            int16_t col = start;
            while (step > 0 ? col <= limit : col >= limit) {
                const int16_t lastBand = Add16(bandCount, -1);
                for (int16_t band = 0; band <= lastBand; band = Add16(band, 1)) {
                    const int16_t pattern = ReadRecord(fileNumber, Add16(col, band));
                    const int16_t penX = Add16(x, penOffset);
                    const int16_t top = Add16(y, Mul16(16, band));
                    DrawLine(penX, top, penX, Add16(top, 15), colour, pattern, DrawMode::Line);
                }
                penOffset = Add16(penOffset, 1);
                col = Add16(col, step);
            }
        }
        penOffset = Add16(penOffset, glyphGap);
    }
}

} // namespace brenix
