// Label font files for tests: 16-bit records to bytes and back, and fonts made of a few glyphs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace brenix::testing {

// The bytes of 16-bit records, least significant byte first.
inline std::string RecordBytes(const std::vector<int16_t>& records) {
    std::string bytes;
    for (const int16_t record : records) {
        bytes += static_cast<char>(static_cast<uint16_t>(record) & 0xFF);
        bytes += static_cast<char>(static_cast<uint16_t>(record) >> 8);
    }
    return bytes;
}

// The whole records of a file's bytes; a byte left over at the end is dropped.
inline std::vector<int16_t> RecordsOf(std::string_view bytes) {
    std::vector<int16_t> records;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        records.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return records;
}

// Writes records into a file; `cutBytes` drops bytes at the end, so that the file can end inside a
// record.
inline void WriteRecords(const std::filesystem::path& path, const std::vector<int16_t>& records,
                         size_t cutBytes = 0) {
    std::string bytes = RecordBytes(records);
    bytes.resize(bytes.size() - std::min(cutBytes, bytes.size()));
    WriteFile(path, bytes);
}

// A font: the header, a full index, and the glyphs given by code (columns of bandCount words each),
// laid out in code order from record 228. Codes without a glyph get equal index entries.
inline std::vector<int16_t> MakeFont(int16_t bandCount, int16_t spaceAdvance, int16_t glyphGap,
                                     const std::map<int, std::vector<int16_t>>& glyphs) {
    std::vector<int16_t> records = {bandCount, spaceAdvance, glyphGap};
    records.resize(227, 0);
    for (int code = 33; code <= 256; ++code) {
        records[static_cast<size_t>(code - 30)] = static_cast<int16_t>(records.size() + 1);
        const auto it = glyphs.find(code);
        if (it != glyphs.end()) records.insert(records.end(), it->second.begin(), it->second.end());
    }
    return records;
}

// Records 1 to n as given, with record number `at` set to `value` (grown with zeros as needed).
inline std::vector<int16_t> With(std::vector<int16_t> records, size_t at, int16_t value) {
    if (records.size() < at) records.resize(at, 0);
    records[at - 1] = value;
    return records;
}

} // namespace brenix::testing
