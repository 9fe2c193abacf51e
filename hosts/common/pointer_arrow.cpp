/*
 * Keeps the pointer's shape as rows of characters and paints it over a picture the caller owns.
 * Both DrawArrow forms go through one Draw template, which asks ArrowPixel about each cell and
 * writes only the outline and inside pixels that land in the picture.
 */
#include "hosts/common/pointer_arrow.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "machine/display.h"

namespace brenix::hosts {
namespace {

// X outline, o inside, . transparent.
constexpr std::array<std::string_view, kArrowHeight> kArrow = {
    "X..........", "XX.........", "XoX........", "XooX.......", "XoooX......", "XooooX.....",
    "XoooooX....", "XooooooX...", "XoooooooX..", "XooooooooX.", "XoooooXXXXX", "XooXooX....",
    "XoXXooX....", "XX..XooX...", "X...XooX...", ".....XooX..", ".....XooX..", "......XX...",
};

} // namespace

int ArrowPixel(int column, int row) {
    // Checked before the table is indexed, so a position outside the cell reads as transparent.
    if (column < 0 || column >= kArrowWidth || row < 0 || row >= kArrowHeight) return 0;
    switch (kArrow[row][column]) {
    case 'X': return 1;
    case 'o': return 2;
    default: return 0;
    }
}

namespace {

template <typename Pixel>
void Draw(Pixel* picture, int pitch, int x, int y, Pixel outline, Pixel inside, int height) {
    // The caller's buffer must hold pitch * height pixels.
    const std::span<Pixel> pixels(picture, static_cast<size_t>(pitch) * height);
    for (int row = 0; row < kArrowHeight; ++row) {
        const int py = y + row;
        // Clipping skips rows but never shifts the arrow: at y = -3 drawing begins with its row 3.
        if (py < 0 || py >= height) continue;
        for (int column = 0; column < kArrowWidth; ++column) {
            const int px = x + column;
            // The right edge is the display's width, not the pitch, so padding in a wider row
            // stays untouched.
            if (px < 0 || px >= machine::Display::kWidth) continue;
            const int shade = ArrowPixel(column, row);
            if (shade != 0) pixels[static_cast<size_t>(py) * pitch + px] = shade == 1 ? outline : inside;
        }
    }
}

} // namespace

void DrawArrow(uint32_t* picture, int pitch, int x, int y, uint32_t outline, uint32_t inside, int height) {
    Draw(picture, pitch, x, y, outline, inside, height);
}

void DrawArrow(uint8_t* picture, int pitch, int x, int y, uint8_t outline, uint8_t inside, int height) {
    Draw(picture, pitch, x, y, outline, inside, height);
}

} // namespace brenix::hosts
