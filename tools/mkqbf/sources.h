// Reading the bitmap fonts mkqbf builds from: unifont .hex and BDF, told apart by their first line.
#pragma once

#include <istream>
#include <string>

#include "base/result.h"
#include "tools/mkqbf/font_format.h"

namespace brenix::mkqbf {

// The glyphs of codes 33 to 255 that the source holds, as full-width columns (not yet trimmed). A
// source without any of them is an Error.
Result<GlyphTable> ReadSource(const std::string& name);

// The readers of each kind: the glyphs of codes 33 to 255 that `in` holds go into `glyphs`. `name` is
// what the messages call the source.
Status ReadHexGlyphs(std::istream& in, const std::string& name, GlyphTable& glyphs);
Status ReadBdfGlyphs(std::istream& in, const std::string& name, GlyphTable& glyphs);

} // namespace brenix::mkqbf
