/*
 * Converts text between code page 437 and UTF-8. Two tables hold the characters of the codes
 * outside plain ASCII, and the way back searches those same tables, so both directions follow one
 * source. Utf8ToCp437 relies on Decode to prepare and clean up the output, while DecodeInto walks
 * the bytes. NextCharacter decodes on its own, without the tables, for callers that step through
 * UTF-8.
 */
#include "base/cp437.h"

#include <array>
#include <cstdio>

#include "base/secret.h"

namespace brenix {
namespace {

// Codes 0 to 31 and 127 show as the pictures of the PC's character ROM; 128 to 255 are the
// accented letters, box drawing and symbols.
constexpr std::array<char32_t, 32> kLow = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                           0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                           0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                           0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by code minus 128, so the order matters. Only the listed character converts back: U+00DF
// gives 225, while the similar Greek U+03B2 is refused.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

} // namespace

char32_t Cp437ToUnicode(uint8_t code) {
    if (code < 32) return kLow[code];
    // Must come before the ASCII test below, which would return 127 unchanged.
    if (code == 127) return 0x2302;
    if (code < 128) return code;
    return kHigh[code - 128];
}

std::optional<uint8_t> UnicodeToCp437(char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<uint8_t>(ch);
    // Not the inverse of the table: U+000A gives code 10, and so does U+25D9, the picture that
    // code 10 shows.
    if (ch < 0x20 || ch == 0x7F) return static_cast<uint8_t>(ch); // control codes stand for themselves
    // ASCII and control characters have already returned, so the search in effect finds pictures
    // and high codes: U+00C7 is met at code 128.
    for (int code = 0; code < 256; ++code) {
        if (Cp437ToUnicode(static_cast<uint8_t>(code)) == ch) return static_cast<uint8_t>(code);
    }
    return std::nullopt;
}

std::string Cp437ToUtf8(std::string_view cp437) {
    std::string utf8;
    utf8.reserve(cp437.size());
    for (const char ch : cp437)
        AppendUtf8(utf8, static_cast<uint8_t>(ch));
    return utf8;
}

void AppendUtf8(std::string& out, uint8_t code) {
    char32_t u = Cp437ToUnicode(code);
    // Code 0 has no picture, so it is written as a space and no zero byte enters the text.
    if (u == 0) u = 0x20;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        // Three bytes are enough, as no table entry exceeds 0xFFFF: U+2502 becomes E2 94 82.
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

namespace {

// Returns nothing on success. On failure the characters already converted stay in `out` for the
// caller to deal with.
std::optional<std::string> DecodeInto(std::string_view utf8, std::string& out) {
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t ch = 0;
        if (lead < 0x80) {
            ch = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            ch = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            ch = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            ch = lead & 0x07;
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "byte 0x%02X", lead);
            return hex;
        }
        // Checked before any following byte is read; a character cut off by the end of the text is
        // reported as the bytes that remain.
        if (i + extra >= utf8.size() && extra > 0) return std::string(utf8.substr(i));
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return std::string(utf8.substr(i, k + 1));
            ch = (ch << 6) | (next & 0x3F);
        }
        const auto code = UnicodeToCp437(ch);
        if (!code) return std::string(utf8.substr(i, extra + 1));
        out += static_cast<char>(*code);
        i += extra + 1;
    }
    return std::nullopt;
}

// Decodes into `out`; returns the first character that cannot be taken (as UTF-8, or "byte 0xNN" for a
// byte that starts none), or nothing when the whole text converted. The text may be a password: `out`
// gets one block that is never outgrown (the code page 437 text is never longer than its UTF-8), and
// what was decoded of a text that cannot be taken is wiped.
std::optional<std::string> Decode(std::string_view utf8, std::string& out) {
    out.reserve(utf8.size());
    auto bad = DecodeInto(utf8, out);
    if (bad) {
        // Has to precede clear(), which only sets the length to zero and leaves the decoded bytes
        // in the block.
        WipeBytes(out.data(), out.capacity());
        out.clear();
    }
    return bad;
}

} // namespace

Result<std::string> Utf8ToCp437(std::string_view utf8) {
    std::string out;
    if (const auto bad = Decode(utf8, out)) return Error{"\"" + *bad + "\": not a code page 437 character"};
    return out;
}

// `at` must be below the size, as the first byte is read unchecked. Each call moves it on by at
// least one byte, so a loop over the text ends even on malformed input.
std::optional<char32_t> NextCharacter(std::string_view utf8, size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || at + length > utf8.size()) {
        ++at;
        return std::nullopt;
    }
    // The shift leaves the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[at + k]);
        if ((next & 0xC0) != 0x80) valid = false;
        ch = (ch << 6) | (next & 0x3F);
    }
    // After a bad sequence only the lead byte is skipped: for E2 41 42 the next call starts at 41
    // and returns 'A'.
    at += valid ? length : 1;
    if (!valid) return std::nullopt;
    return ch;
}

} // namespace brenix
