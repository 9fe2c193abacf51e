// Showing what a font file holds.
#pragma once

#include <ostream>
#include <string>

#include "fonttext/font_check.h"

namespace brenix::mkqbf {

// The font file's reader (ReadFontImage) and its rules (FontFaults) have their home in
// fonttext/font_check.h; mkqbf --dump applies them as they stand there.

// The header and the glyph table, and with `pictures` each glyph drawn in '#' and '.'.
void Dump(const std::string& name, const FontImage& font, bool pictures, std::ostream& out);

} // namespace brenix::mkqbf
