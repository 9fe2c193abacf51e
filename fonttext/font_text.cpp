// Placeholder until the renderer lands.
#include "fonttext/font_text.h"

namespace brenix {

void OpenFontFile(std::string_view name, int fileNumber, CallSite site) { OpenRecordFile(name, fileNumber, 2, site); }
void DrawFontText(std::string_view, int16_t, int16_t, int, int) {}

}  // namespace brenix
