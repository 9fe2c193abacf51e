// The label font file as mkqbf writes and reads it: its layout has its home in
// fonttext/font_check.h, named here by mkqbf's shorter names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fonttext/font_check.h"

namespace brenix::mkqbf {

constexpr int kFirstCode = kFontFirstCode;
constexpr int kLastCode = kFontLastCode;
constexpr int kIndexRecords = kFontIndexRecords;
constexpr int kFirstDataRecord = kFontFirstDataRecord;
constexpr int kMaxRecord = kFontMaxRecord;
constexpr int kRows = 16;

constexpr int IndexRecord(int code) {
    return FontIndexRecord(code);
}

// The columns of one glyph, left to right; bit 15 of a column is its top pixel.
using Columns = std::vector<uint16_t>;

// The glyphs a source holds, by code page 437 code; codes it lacks have none.
using GlyphTable = std::array<std::optional<Columns>, kLastCode + 1>;

} // namespace brenix::mkqbf
