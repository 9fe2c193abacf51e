// The display's built-in 8 x 16 character set, in code page 437 order. Row 0 is the top of the cell;
// bit 7 of a row is its leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace brenix::machine {

extern const std::array<std::array<uint8_t, 16>, 256> kCharset;

} // namespace brenix::machine
