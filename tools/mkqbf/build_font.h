// Laying glyphs out as a label font, and writing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "tools/mkqbf/font_format.h"

namespace brenix::mkqbf {

struct FontStyle {
    int space = 4;
    int gap = 1;
    bool bold = false;
};

// The records of a one-band font (16 pixels tall): each glyph cut to the columns it uses, thickened by
// one column when bold. An Error when the glyphs need more records than a font file can number.
Result<std::vector<int16_t>> BuildFont(const GlyphTable& glyphs, const FontStyle& style);

// Replaces the file at `path` whole with the records, or leaves it as it was.
Status WriteFont(const std::string& path, const std::vector<int16_t>& records);

} // namespace brenix::mkqbf
