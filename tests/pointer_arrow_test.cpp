// The pointer's arrow, as the window and the replay host draw it over a picture of the frame.
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "hosts/common/pointer_arrow.h"

namespace brenix::hosts {
namespace {

TEST(PointerArrow, TipAtTheHotSpotAndTheInsideClosedByTheOutline) {
    EXPECT_EQ(ArrowPixel(0, 0), 1);
    EXPECT_EQ(ArrowPixel(1, 0), 0);
    EXPECT_EQ(ArrowPixel(1, 2), 2);
    EXPECT_EQ(ArrowPixel(-1, 0), 0);
    EXPECT_EQ(ArrowPixel(kArrowWidth, 0), 0);
    EXPECT_EQ(ArrowPixel(0, kArrowHeight), 0);
    int inside = 0;
    for (int row = 0; row < kArrowHeight; ++row) {
        for (int column = 0; column < kArrowWidth; ++column) {
            if (ArrowPixel(column, row) != 2) continue;
            ++inside;
            // White never touches what shows through: the black outline goes all the way round.
            EXPECT_NE(ArrowPixel(column - 1, row), 0) << column << "," << row;
            EXPECT_NE(ArrowPixel(column + 1, row), 0) << column << "," << row;
            EXPECT_NE(ArrowPixel(column, row - 1), 0) << column << "," << row;
            EXPECT_NE(ArrowPixel(column, row + 1), 0) << column << "," << row;
        }
    }
    EXPECT_GT(inside, 40);
}

// In 32-bit pixels for the window and in colour numbers for the frames of a replay.
template <typename Pixel> void CheckDrawnOverThePicture(Pixel kBack, Pixel kOutline, Pixel kInside) {
    constexpr int kW = 640;
    constexpr int kH = 480;
    struct Case {
        int x, y;
    };
    for (const Case c : {Case{100, 50}, Case{635, 475}, Case{-4, -6}, Case{639, 479}}) {
        // Exactly the picture's size, so that a write past an edge is caught.
        std::vector<Pixel> picture(static_cast<size_t>(kW) * kH, kBack);
        DrawArrow(picture.data(), kW, c.x, c.y, kOutline, kInside);
        int changed = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int shade = ArrowPixel(x - c.x, y - c.y);
                const Pixel expected = shade == 0 ? kBack : shade == 1 ? kOutline : kInside;
                const Pixel got = picture[static_cast<size_t>(y) * kW + x];
                if (got != expected)
                    ADD_FAILURE() << "pixel " << x << "," << y << " for " << c.x << "," << c.y;
                changed += got != kBack;
            }
        }
        EXPECT_GT(changed, 0) << c.x << "," << c.y;
    }
}

TEST(PointerArrow, DrawnOverThePictureAndCutOffAtItsEdges) {
    CheckDrawnOverThePicture<uint32_t>(0x55, 0xB1, 0xF1);
    CheckDrawnOverThePicture<uint8_t>(8, 0, 15);
}

} // namespace
} // namespace brenix::hosts
