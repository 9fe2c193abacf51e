// The mouse pointer as the hosts show it: a classic arrow, black outline and white inside, its tip the
// pointer's hot spot. It is drawn over a picture of the frame, never into the framebuffer.
#pragma once

#include <cstdint>

namespace brenix::hosts {

constexpr int kArrowWidth = 11;
constexpr int kArrowHeight = 18;

// What the arrow shows at (column, row) of its cell: 0 nothing (the frame shows through), 1 outline,
// 2 inside.
int ArrowPixel(int column, int row);

// Draws the arrow with its tip at (x, y) into a picture of 32-bit pixels 640 wide and `height` rows
// high, `pitch` pixels a row, cut off at the picture's edges.
void DrawArrow(uint32_t* picture, int pitch, int x, int y, uint32_t outline, uint32_t inside,
               int height = 480);

// The same into a picture of colour numbers, such as a copy of the display's pixels.
void DrawArrow(uint8_t* picture, int pitch, int x, int y, uint8_t outline, uint8_t inside, int height = 480);

} // namespace brenix::hosts
