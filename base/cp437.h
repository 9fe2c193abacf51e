// Code page 437: the PC's character set, and its mapping to and from Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brenix {

// The Unicode character that code page 437 shows for a code (code 0 shows as U+0000).
char32_t Cp437ToUnicode(uint8_t code);

// The code page 437 code for a Unicode character, if the set has one.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Appends the UTF-8 form of one code page 437 code.
void AppendUtf8(std::string& out, uint8_t code);

// The UTF-8 form of code page 437 text, each code as the set shows it (a control code as its glyph).
std::string Cp437ToUtf8(std::string_view cp437);

// Decodes UTF-8 into code page 437 bytes. Text that is not valid UTF-8 or holds a character the set
// lacks is an Error naming the first offending character: "\"€\": not a code page 437 character"
// (a byte that starts no UTF-8 character is named as "byte 0xFF").
Result<std::string> Utf8ToCp437(std::string_view utf8);

// The character of UTF-8 text that starts at `at`, `at` moved past it; nothing for a byte that starts
// no whole character, which alone is passed.
std::optional<char32_t> NextCharacter(std::string_view utf8, size_t& at);

} // namespace brenix
