// What the user is told, beside the screen, about the label font opened at the start: that it was
// missing (and is now empty, so the labels are blank), or that it cannot be read as a label font.
#pragma once

#include <string>

namespace brenix {

// `path`: the font file, just opened; `missing`: whether it was missing before the open made it.
void NoteFontFile(const std::string& path, bool missing);

} // namespace brenix
