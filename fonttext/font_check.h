// The label font file's layout, and the rules a file must keep to be read as a label font: one home
// for mkqbf (which writes and dumps fonts), the shell (which names a damaged font at its start) and
// brenix's folder set-up (which restores one). It stands on base alone.
//
// The file is a flat array of 2-byte records, least significant byte first, numbered from 1:
//   1 bandCount, 2 spaceAdvance, 3 glyphGap,
//   4 to 227 the index: record (c - 29) is where the glyph of code c begins, for c = 33 to 256
//            (the entry of 256 only closes the glyph of 255),
//   228 on   the glyphs, column after column, each column bandCount words, bit 15 the top pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace brenix {

constexpr int kFontFirstCode = 33;
constexpr int kFontLastCode = 255;
constexpr int kFontIndexRecords = kFontLastCode + 1 - kFontFirstCode + 1; // 224, the closing entry included
constexpr int kFontFirstDataRecord = 3 + kFontIndexRecords + 1;           // 228
constexpr int kFontMaxRecord = 32767;                                     // record numbers are 16-bit

// The record of the index entry where the glyph of `code` begins (code 256: the closing entry).
constexpr int FontIndexRecord(int code) {
    return code - 29;
}

// A font file as the renderer sees it: records past the end read as 0, a record cut by the end
// keeps its one byte as the low byte.
struct FontImage {
    std::string bytes;           // records 1 to 32767 at most: no more can be numbered
    bool pastLastRecord = false; // the file goes on beyond record 32767

    int16_t Record(int32_t n) const;
    int RecordCount() const { return static_cast<int>(bytes.size() / 2); }
};

// The file `name`, which must be a regular file; a pipe or a device put in its place is refused
// without waiting on it.
Result<FontImage> ReadFontImage(const std::string& name);

// What keeps the file from being a sound font, one line a fault; none for a sound one. A sound font
// has whole records, the header and the full index (227 records), a bandCount of 1 or more, a
// spaceAdvance and a glyphGap of 0 or more, and index entries that never go backwards, run from
// record 228 (the first after the index) to one past the last record, and give each glyph whole
// columns (a length that bandCount divides). mkqbf writes only sound fonts.
std::vector<std::string> FontFaults(const FontImage& font);

// The first fault in words, with how many more there are ("... (and 2 more faults)"); nothing for a
// sound font.
std::optional<std::string> FirstFontFault(const FontImage& font);

} // namespace brenix
