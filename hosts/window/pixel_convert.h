// The framebuffer's colour numbers become the window's true-colour pixels only when a frame is
// presented: the 8-bit screen stays the one truth, and only the rows that changed are converted.
#pragma once

#include <array>
#include <cstdint>

namespace brenix::window {

// The palette as 0xAARRGGBB pixels (SDL's ARGB8888 and RGB888 alike).
const std::array<uint32_t, 16>& WindowPalette();

// Converts rows [first, last] of a 640-wide frame of colour numbers into 32-bit pixels, row `first`
// landing at `picture`, `stride` pixels a row.
void ConvertRows(const uint8_t* frame, uint32_t* picture, int stride, int first, int last);

// Writes `count` pixels of `from` into `to`, each `scale` times side by side.
void ScaleRow(const uint32_t* from, int count, uint32_t* to, int scale);

} // namespace brenix::window
