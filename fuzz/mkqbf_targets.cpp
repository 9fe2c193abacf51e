// mkqbf's readers: unifont .hex and BDF sources through the reader of each kind and on into the font
// mkqbf builds from them, and font files through the reader and the dump of `mkqbf --dump`.
//
// A source either fails with a message that names its line, or gives glyphs of a width its kind
// allows, and then a font that is sound and holds each glyph as the source has it, or a message that
// the glyphs need too many records. A font file's dump flags a glyph that cannot be drawn only where
// the file is no sound font.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>

#include "fonttext/font_check.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"
#include "tools/mkqbf/build_font.h"
#include "tools/mkqbf/dump.h"
#include "tools/mkqbf/font_format.h"
#include "tools/mkqbf/sources.h"

namespace brenix::fuzz {
namespace {

using mkqbf::GlyphTable;

using SourceReader = Status (*)(std::istream&, const std::string&, GlyphTable&);

// The records as the font file holds them, least significant byte first.
FontImage ImageOf(const std::vector<int16_t>& records) {
    FontImage font;
    for (const int16_t record : records) {
        const auto word = static_cast<uint16_t>(record);
        font.bytes += static_cast<char>(word & 0xFF);
        font.bytes += static_cast<char>(word >> 8);
    }
    return font;
}

// The plain font holds each glyph of the source as it was, without the blank columns at its sides.
void CheckGlyphsKept(const GlyphTable& glyphs, const std::vector<int16_t>& records) {
    for (int code = mkqbf::kFirstCode; code <= mkqbf::kLastCode; ++code) {
        const auto start =
            static_cast<size_t>(records[static_cast<size_t>(mkqbf::IndexRecord(code) - 1)] - 1);
        const auto stop =
            static_cast<size_t>(records[static_cast<size_t>(mkqbf::IndexRecord(code + 1) - 1)] - 1);
        mkqbf::Columns kept;
        if (const auto& glyph = glyphs[static_cast<size_t>(code)]) {
            size_t first = 0;
            size_t end = glyph->size();
            while (first < end && (*glyph)[first] == 0)
                ++first;
            while (end > first && (*glyph)[end - 1] == 0)
                --end;
            kept.assign(glyph->begin() + static_cast<std::ptrdiff_t>(first),
                        glyph->begin() + static_cast<std::ptrdiff_t>(end));
        }
        Check(std::equal(kept.begin(), kept.end(), records.begin() + static_cast<std::ptrdiff_t>(start),
                         records.begin() + static_cast<std::ptrdiff_t>(stop),
                         [](uint16_t a, int16_t b) { return a == static_cast<uint16_t>(b); }),
              "a glyph of the font is not the source's");
    }
}

// A message of the reader names the source and the line: "NAME:LINE: ...".
void CheckNamesLine(const std::string& message, const std::string& name) {
    Check(message.starts_with(name + ":") && message.size() > name.size() + 1 &&
              message[name.size() + 1] >= '1' && message[name.size() + 1] <= '9',
          "a failed read names no line");
}

void CheckSource(const uint8_t* data, size_t size, const std::string& name, SourceReader read,
                 size_t maxWidth) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    GlyphTable glyphs;
    const Status status = read(in, name, glyphs);
    if (!status) {
        CheckNamesLine(status.error().message, name);
        return;
    }
    for (int code = 0; code < mkqbf::kFirstCode; ++code) {
        Check(!glyphs[static_cast<size_t>(code)], "a glyph for a code below 33");
    }
    for (const auto& glyph : glyphs) {
        if (glyph) Check(glyph->size() <= maxWidth, "a glyph wider than its source allows");
    }
    for (const bool bold : {false, true}) {
        const Result<std::vector<int16_t>> records =
            mkqbf::BuildFont(glyphs, {.space = 4, .gap = 1, .bold = bold});
        if (!records) {
            Check(records.error().message.find("a font file holds at most 32767") != std::string::npos,
                  "the font failed for another reason than its size");
            continue;
        }
        const std::vector<std::string> faults = FontFaults(ImageOf(*records));
        if (!faults.empty()) Fail("mkqbf built an unsound font: " + faults.front());
        if (!bold) CheckGlyphsKept(glyphs, *records);
    }
}

// The font file lives in memory and is read by its path, as `mkqbf --dump FILE` reads it.
std::string FontFilePath(std::string_view bytes) {
    static const int fd = [] {
        const int made = ::memfd_create("font.qbf", 0);
        if (made < 0) Fail("memfd_create failed");
        return made;
    }();
    if (::ftruncate(fd, 0) != 0) Fail("cannot empty the font file");
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) Fail("cannot write the font file");
        done += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

int FuzzMkqbfHex(const uint8_t* data, size_t size) {
    CheckSource(data, size, "source.hex", mkqbf::ReadHexGlyphs, 16);
    return 0;
}

int FuzzMkqbfBdf(const uint8_t* data, size_t size) {
    CheckSource(data, size, "source.bdf", mkqbf::ReadBdfGlyphs, 64);
    return 0;
}

int FuzzMkqbfDump(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const Result<FontImage> font = ReadFontImage(FontFilePath(file));
    if (!font) Fail("a font file in memory did not read: " + font.error().message);
    Check(font->pastLastRecord == (file.size() > static_cast<size_t>(mkqbf::kMaxRecord) * 2),
          "the font read does not tell rightly whether it goes on past the last record");
    Check(font->bytes == file.substr(0, static_cast<size_t>(mkqbf::kMaxRecord) * 2),
          "the font read is not the file's bytes");
    std::ostringstream out;
    mkqbf::Dump("font.qbf", *font, true, out);
    const std::string text = out.str();
    Check(text.starts_with("font.qbf: " + std::to_string(font->bytes.size()) + " bytes"),
          "the dump does not begin with the file's size");
    if (FontFaults(*font).empty()) {
        Check(text.find("(bad start record") == std::string::npos &&
                  text.find("(runs past the end)") == std::string::npos,
              "the dump flags a glyph of a sound font");
    }
    return 0;
}

} // namespace brenix::fuzz
