// Showing what a font file holds, and judging whether it is a sound label font.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"

namespace brenix::mkqbf {

// A font file as the renderer sees it: records past the end read as 0, a record cut by the end
// keeps its one byte as the low byte.
struct FontImage {
    std::string bytes;           // records 1 to 32767 at most: no more can be numbered
    bool pastLastRecord = false; // the file goes on beyond record 32767

    int16_t Record(int32_t n) const;
    int RecordCount() const { return static_cast<int>(bytes.size() / 2); }
};

Result<FontImage> ReadFont(const std::string& name);

// What keeps the file from being a sound font, one line a fault; none for a sound one. A sound font
// has whole records, the header and the full index (227 records), a bandCount of 1 or more, a
// spaceAdvance and a glyphGap of 0 or more, and index entries that never go backwards, run from
// record 228 (the first after the index) to one past the last record, and give each glyph whole
// columns (a length that bandCount divides). mkqbf writes only sound fonts.
std::vector<std::string> FontFaults(const FontImage& font);

// The header and the glyph table, and with `pictures` each glyph drawn in '#' and '.'.
void Dump(const std::string& name, const FontImage& font, bool pictures, std::ostream& out);

} // namespace brenix::mkqbf
