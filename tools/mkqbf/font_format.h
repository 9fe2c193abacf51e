// The label font file as mkqbf writes and reads it: a flat array of 2-byte records, least significant
// byte first, numbered from 1:
//   1 bandCount, 2 spaceAdvance, 3 glyphGap,
//   4 to 227 the index: record (c - 29) is where the glyph of code c begins, for c = 33 to 256
//            (the entry of 256 only closes the glyph of 255),
//   228 on   the glyphs, column after column, each column bandCount words, bit 15 the top pixel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brenix::mkqbf {

constexpr int kFirstCode = 33;
constexpr int kLastCode = 255;
constexpr int kIndexRecords = kLastCode + 1 - kFirstCode + 1; // 224, the closing entry included
constexpr int kFirstDataRecord = 3 + kIndexRecords + 1;       // 228
constexpr int kMaxRecord = 32767;                             // record numbers are 16-bit
constexpr int kRows = 16;

// The record of the index entry where the glyph of `code` begins (code 256: the closing entry).
constexpr int IndexRecord(int code) {
    return code - 29;
}

// The columns of one glyph, left to right; bit 15 of a column is its top pixel.
using Columns = std::vector<uint16_t>;

// The glyphs a source holds, by code page 437 code; codes it lacks have none.
using GlyphTable = std::array<std::optional<Columns>, kLastCode + 1>;

} // namespace brenix::mkqbf
