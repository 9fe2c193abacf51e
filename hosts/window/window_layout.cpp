/*
 * Plain arithmetic without state: LayoutFrame places the frame, and ToFramePixel undoes that
 * placement for a point.
 */
#include "hosts/window/window_layout.h"

#include <algorithm>
#include <cmath>

#include "machine/display.h"

namespace brenix::window {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;

} // namespace

FrameLayout LayoutFrame(int areaWidth, int areaHeight) {
    FrameLayout layout;
    // Integer division drops the remainder: 1500 x 1000 gives min(2, 2) = 2, so 1280 x 960 at
    // (110, 20).
    const int scale = std::min(areaWidth / kWidth, areaHeight / kHeight);
    if (scale >= 1) {
        layout.width = kWidth * scale;
        layout.height = kHeight * scale;
    } else {
        // Smaller than the frame: keep its shape and show it whole.
        layout.width = std::max(1, std::min(areaWidth, areaHeight * kWidth / kHeight));
        // At least 1, so that ToFramePixel never divides by zero. An area of 500 x 300 gives 400 x
        // 300.
        layout.height = std::max(1, layout.width * kHeight / kWidth);
    }
    layout.x = (areaWidth - layout.width) / 2;
    layout.y = (areaHeight - layout.height) / 2;
    return layout;
}

int StartScale(int usableWidth, int usableHeight) {
    return usableWidth >= 2 * kWidth && usableHeight >= 2 * kHeight ? 2 : 1;
}

FramePoint ToFramePixel(const FrameLayout& layout, double areaX, double areaY) {
    const double x = (areaX - layout.x) * kWidth / layout.width;
    const double y = (areaY - layout.y) * kHeight / layout.height;
    // Rounding down keeps -0.5 outside the frame as -1; a bare cast would make it 0.
    return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

} // namespace brenix::window
