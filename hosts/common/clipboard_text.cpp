#include "hosts/common/clipboard_text.h"

#include "base/cp437.h"
#include "base/line_typing.h"
#include "machine/screen_text.h"

namespace brenix::hosts {

PastedKeys KeysFromPaste(std::string_view utf8) {
    PastedKeys pasted;
    pasted.keys.reserve(utf8.size()); // never more keys than bytes: one block, never outgrown
    size_t lineLength = 0;
    size_t at = 0;
    while (at < utf8.size()) {
        const std::optional<char32_t> ch = NextCharacter(utf8, at);
        if (ch == U'\r' || ch == U'\n') {
            if (ch == U'\r' && at < utf8.size() && utf8[at] == '\n') ++at;
            pasted.keys.push_back(machine::keys::kEnter);
            lineLength = 0;
            continue;
        }
        // A control character would arrive as a Ctrl key (Esc erases the line, Ctrl+C breaks): no
        // character of the text, so dropped as one the code page lacks.
        const bool control = ch && (*ch < 0x20 || *ch == 0x7F) && *ch != U'\t';
        const std::optional<uint8_t> code = ch && !control ? UnicodeToCp437(*ch) : std::nullopt;
        if (!code) {
            ++pasted.unknown;
            continue;
        }
        if (lineLength == kMaxLineLength) {
            pasted.cut = true;
            continue;
        }
        pasted.keys.push_back(*code);
        ++lineLength;
    }
    return pasted;
}

std::string ScreenTextToCopy(const machine::Display& display) {
    // A frame, an edge or a picture is no text: it copies as blanks, so that only the characters come.
    std::vector<std::string> rows = machine::ReadScreenText(display, machine::NoCharacter::Blank);
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::string text;
    for (const std::string& row : rows) {
        text += row;
        text += '\n';
    }
    return text;
}

} // namespace brenix::hosts
