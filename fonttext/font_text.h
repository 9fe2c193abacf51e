// The label font: a file of 16-bit records holding glyphs as columns of 16-pixel bands, drawn as
// styled vertical lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/services.h"

namespace brenix {

// The file number the label font is open under for the whole run; every label is drawn from it.
constexpr int fontFileNumber = 1;

// Opens the font file for record access (2-byte records) under the given file number.
void OpenFontFile(std::string_view name, int fileNumber, CallSite site = CallSite::current());

// Draws text with its top-left pen position at (x, y), reading every glyph from the open font file.
void DrawFontText(std::string_view text, int16_t x, int16_t y, int colour, int fileNumber);

} // namespace brenix
