// Text from outside (a script line, a name on the command line, a font source) quoted in a message
// for a terminal: every control character is shown as an escape, so that none can act on the terminal.
#pragma once

#include <string>
#include <string_view>

namespace brenix {

// `text` with every control character written as \xNN: the C0 codes and DEL as their byte, the C1
// codes (U+0080 to U+009F, which terminals obey too) and any byte that is not part of valid UTF-8 as
// each of their bytes. Other UTF-8 is left as it is.
std::string EscapeControls(std::string_view text);

} // namespace brenix
