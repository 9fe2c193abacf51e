/*
 * Loads a font file and looks at it in two ways: one function lists the rules it breaks, the other
 * prints its header, its index and, if asked, its glyphs as text. Both go through the same record
 * accessor, which gives 0 for what the file lacks, so a damaged file can still be examined and
 * shown. Neither needs the other to have run first.
 */
#include "tools/mkqbf/dump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/cp437.h"
#include "tools/mkqbf/font_format.h"
#include "tools/mkqbf/input.h"

namespace brenix::mkqbf {

// Records count from 1 and hold their low byte first: record 3 is the bytes at 4 and 5, and the
// bytes FE FF read as -2. A missing byte counts as 0, so a last record cut in half still gives its
// low byte.
int16_t FontImage::Record(int32_t n) const {
    if (n < 1) return 0;
    const size_t at = static_cast<size_t>(n - 1) * 2;
    const unsigned low = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
    const unsigned high = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0;
    return static_cast<int16_t>(low | high << 8);
}

Result<FontImage> ReadFont(const std::string& name) {
    auto opened = OpenInput(name);
    if (!opened) return opened.error();
    std::ifstream& in = *opened;
    // Only records 1 to 32767 can be numbered; one byte more tells that the file goes on.
    FontImage font;
    font.bytes.resize(static_cast<size_t>(kMaxRecord) * 2 + 1);
    in.read(font.bytes.data(), static_cast<std::streamsize>(font.bytes.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here; only
    // badbit is a read error, and gcount gives the true length.
    if (in.bad()) return SystemError("cannot read " + name, errno);
    font.bytes.resize(static_cast<size_t>(in.gcount()));
    // 32767 records are 65534 bytes, so a 65535th byte proves that there is more. It is taken off
    // again, or FontFaults would report a last record cut short.
    if (font.bytes.size() > static_cast<size_t>(kMaxRecord) * 2) {
        font.bytes.resize(static_cast<size_t>(kMaxRecord) * 2);
        font.pastLastRecord = true;
    }
    return font;
}

// Gathers the faults it finds instead of stopping at the first; an empty list means a sound font.
std::vector<std::string> FontFaults(const FontImage& font) {
    std::vector<std::string> faults;
    if (font.bytes.size() % 2 != 0) faults.push_back("the last record is cut short");
    if (font.pastLastRecord) faults.push_back("the file goes on past record 32767, which no index can name");
    const int indexEnd = IndexRecord(kLastCode + 1);
    // Index entries beyond the end would read as 0 and each be reported as a fault, so a file
    // without a whole index gets no further checks.
    if (font.RecordCount() < indexEnd) {
        faults.push_back("it holds " + std::to_string(font.RecordCount()) +
                         " whole records; the header and the index take " + std::to_string(indexEnd));
        return faults;
    }
    const int bandCount = font.Record(1);
    if (bandCount < 1) faults.push_back("bandCount is " + std::to_string(bandCount) + ", below 1");
    if (font.Record(2) < 0)
        faults.push_back("spaceAdvance is " + std::to_string(font.Record(2)) + ", below 0");
    if (font.Record(3) < 0) faults.push_back("glyphGap is " + std::to_string(font.Record(3)) + ", below 0");
    // One past the last record is allowed, because an entry also marks where the glyph before it
    // stops.
    const int end = font.RecordCount() + 1;
    int previous = kFirstDataRecord;
    for (int code = kFirstCode; code <= kLastCode + 1; ++code) {
        const int entry = font.Record(IndexRecord(code));
        const std::string which =
            code <= kLastCode ? "the index entry of code " + std::to_string(code) : "the closing index entry";
        if (entry < kFirstDataRecord || entry > end) {
            faults.push_back(which + " is record " + std::to_string(entry) + ", outside " +
                             std::to_string(kFirstDataRecord) + " to " + std::to_string(end));
        } else if (entry < previous) {
            faults.push_back(which + " is record " + std::to_string(entry) +
                             ", before the one ahead of it (" + std::to_string(previous) + ")");
        } else if (bandCount >= 1 && code > kFirstCode && (entry - previous) % bandCount != 0) {
            // The difference of two entries is the length of the glyph of the earlier code, hence
            // code - 1. With a bandCount of 2, the entries 228 and 233 leave 5 records, which is
            // no whole number of columns. The test of bandCount in the condition also keeps the
            // remainder from dividing by zero.
            faults.push_back("the glyph of code " + std::to_string(code - 1) + " is " +
                             std::to_string(entry - previous) + " records long, not whole columns of " +
                             std::to_string(bandCount));
        }
        // Only an entry in range moves the mark, and only forwards, so one wild entry does not
        // make the sound ones after it look wrong: after 240, 230, 250 only 230 is reported.
        if (entry >= kFirstDataRecord && entry <= end) previous = std::max(previous, entry);
    }
    return faults;
}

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
        // A glyph stops where the next one starts; for code 255 that is the closing entry. With a
        // bandCount of 2, start 228 and stop 233 give (5 + 1) / 2 = 3 columns.
        const int stop = font.Record(IndexRecord(code + 1));
        // Columns as the renderer's loop counts them: a part column at the end counts as one.
        const int columns = bandCount >= 1 && stop > start ? (stop - start + bandCount - 1) / bandCount : 0;
        std::string glyph;
        AppendUtf8(glyph, static_cast<uint8_t>(code));
        if (code == 255) glyph = " "; // a no-break space
        char row[64];
        std::snprintf(row, sizeof row, "%4d  ", code);
        // The glyph goes out apart from the formatted numbers because its UTF-8 form may take
        // several bytes, which a printf width would count as several characters.
        out << row << glyph;
        if (bandCount >= 1) {
            std::snprintf(row, sizeof row, "    %6d  %6d  %7d", start, stop, columns);
        } else {
            std::snprintf(row, sizeof row, "    %6d  %6d  %7s", start, stop, "-");
        }
        out << row;
        if (columns > 0 && start < 1) out << "  (bad start record: drawing it is an error)";
        // stop - 1 is the last record the glyph uses. The division leaves out half a record at the
        // end: 456 or 457 bytes hold 228 whole records, so a stop of 229 still fits and 230 does
        // not.
        if (columns > 0 && stop - 1 > static_cast<int>(font.bytes.size() / 2)) out << "  (runs past the end)";
        out << "\n";
        if (!pictures || columns == 0 || start < 1) continue;
        constexpr int kMaxPictureColumns = 64;
        constexpr int kMaxPictureBands = 4;
        // A damaged header or index can claim thousands of columns or bands; the limits keep such
        // a picture short, and the note after it says that it was cut.
        const int shownColumns = std::min(columns, kMaxPictureColumns);
        const int shownBands = std::min(bandCount, kMaxPictureBands);
        for (int band = 0; band < shownBands; ++band) {
            // A record is a piece of a column, with bit 15 at its top, so each printed line takes
            // one bit from all the shown columns.
            for (int bit = 15; bit >= 0; --bit) {
                std::string line = "        ";
                for (int col = 0; col < shownColumns; ++col) {
                    // The bands of a column lie together, the top one first: with start 228 and a
                    // bandCount of 2, band 1 of column 1 is record 228 + 2 + 1 = 231. Records
                    // beyond the end read as 0 and show as dots.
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
