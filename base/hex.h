// Hexadecimal digits, as data items, font sources and the charset generator write them.
#pragma once

namespace brenix {

// The value of one hexadecimal digit (either case), or -1 when the character is not one.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace brenix
