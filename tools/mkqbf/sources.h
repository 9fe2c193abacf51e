// Reading the bitmap fonts mkqbf builds from: unifont .hex and BDF, told apart by their first line.
#pragma once

#include <string>

#include "platform/result.h"
#include "tools/mkqbf/font_format.h"

namespace brenix::mkqbf {

// The glyphs of codes 33 to 255 that the source holds, as full-width columns (not yet trimmed). A
// source without any of them is an Error.
Result<GlyphTable> ReadSource(const std::string& name);

} // namespace brenix::mkqbf
