/*
 * Walks the text from front to back, one whole UTF-8 character or one stray byte at a time.
 * EscapeControls gets the length of the next piece from Utf8Length, copies the piece or has
 * AppendEscaped spell out its bytes, then drops it from the view.
 */
#include "base/escape_text.h"

#include <cstdint>
#include <cstdio>

namespace brenix {
namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        char escaped[8];
        // The cast keeps a byte such as 0xE9 from being sign-extended where char is signed, so it
        // gives four characters, \xE9.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(ch));
        out += escaped;
    }
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
size_t Utf8Length(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // The lead test already shut out two-byte overlong forms; here E0 80 80, which decodes to 0,
    // is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = Utf8Length(text);
        const auto lead = static_cast<uint8_t>(text[0]);
        const bool c0 = length == 1 && (lead < 0x20 || lead == 0x7F);
        // C2 9B is U+009B and is escaped; C2 A0 is past the range and is copied.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0;
        if (length == 0) {
            AppendEscaped(out, text.substr(0, 1));
            // Only one byte is passed, so a valid character right after a broken lead is still
            // found.
            text.remove_prefix(1);
            continue;
        }
        if (c0 || c1) {
            AppendEscaped(out, text.substr(0, length));
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out;
}

} // namespace brenix
