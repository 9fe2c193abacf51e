#include "fonttext/font_note.h"

#include "fonttext/font_check.h"
#include "services/services.h"

namespace brenix {

void NoteFontFile(const std::string& path, bool missing) {
    if (missing) {
        WriteNote("no " + path + " here: the labels are blank");
        return;
    }
    // Read once, beside the renderer's own reads, only to judge it: the labels are drawn from the
    // file as it is, sound or not.
    const Result<FontImage> font = ReadFontImage(path);
    const std::optional<std::string> fault = font ? FirstFontFault(*font) : font.error().message;
    if (fault) {
        WriteNote(path + " cannot be read as a label font: " + *fault +
                  "; the labels may be wrong (mkqbf --dump " + path + " shows it)");
    }
}

} // namespace brenix
