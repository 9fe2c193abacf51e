#include "tools/mkqbf/build_font.h"

#include <algorithm>

#include "base/atomic_file.h"

namespace brenix::mkqbf {
namespace {

// Drops the blank columns at both sides; a glyph without pixels keeps none.
Columns Trim(const Columns& columns) {
    const auto first = std::find_if(columns.begin(), columns.end(), [](uint16_t c) { return c != 0; });
    if (first == columns.end()) return {};
    const auto last = std::find_if(columns.rbegin(), columns.rend(), [](uint16_t c) { return c != 0; });
    return Columns(first, last.base());
}

// Every column ORed with the one before, so the glyph grows by one column.
Columns Embolden(const Columns& columns) {
    if (columns.empty()) return {};
    Columns bold(columns.size() + 1, 0);
    for (size_t i = 0; i < bold.size(); ++i) {
        const uint16_t here = i < columns.size() ? columns[i] : 0;
        const uint16_t before = i > 0 ? columns[i - 1] : 0;
        bold[i] = static_cast<uint16_t>(here | before);
    }
    return bold;
}

} // namespace

Result<std::vector<int16_t>> BuildFont(const GlyphTable& glyphs, const FontStyle& style) {
    std::vector<int16_t> records = {1, static_cast<int16_t>(style.space), static_cast<int16_t>(style.gap)};
    records.resize(kFirstDataRecord - 1, 0);
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        records[static_cast<size_t>(IndexRecord(code) - 1)] = static_cast<int16_t>(records.size() + 1);
        const auto& source = glyphs[static_cast<size_t>(code)];
        if (!source) continue;
        const Columns columns = style.bold ? Embolden(Trim(*source)) : Trim(*source);
        records.insert(records.end(), columns.begin(), columns.end());
        // The record after the last glyph is named by the closing entry, so it must be a record too.
        if (records.size() + 1 > kMaxRecord) {
            return Error{"the glyphs need " + std::to_string(records.size()) +
                         " records; a font file holds at most 32767"};
        }
    }
    records[static_cast<size_t>(IndexRecord(kLastCode + 1) - 1)] = static_cast<int16_t>(records.size() + 1);
    return records;
}

Status WriteFont(const std::string& path, const std::vector<int16_t>& records) {
    std::string bytes;
    bytes.reserve(records.size() * 2);
    for (const int16_t record : records) {
        const auto word = static_cast<uint16_t>(record);
        bytes += static_cast<char>(word & 0xFF);
        bytes += static_cast<char>(word >> 8);
    }
    return ReplaceOutputFile(path, bytes, {.newFileMode = 0666});
}

} // namespace brenix::mkqbf
