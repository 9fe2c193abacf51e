// The page puts the shipped font in place before every start (apps/run/web_page.cpp, the player's
// folder too), so the font it opens is never missing or damaged: the page's build leaves out the
// check, which would only make the first visit's download larger.
#include "fonttext/font_note.h"

namespace brenix {

void NoteFontFile(const std::string& /*path*/, bool /*missing*/) {}

} // namespace brenix
