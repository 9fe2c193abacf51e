// What a host has on show, and whether the display has moved on from it: told from the rows the
// display marks as written, compared against the shown frame.
#include <gtest/gtest.h>
#include <memory>

#include "hosts/common/shown_frame.h"

namespace brenix::hosts {
namespace {

struct Shown {
    std::unique_ptr<machine::Display> display = std::make_unique<machine::Display>();
    machine::MouseDriver mouse;
    ShownFrame shown;

    void Write(int x, int y, uint8_t colour) {
        display->At(x, y) = colour;
        display->PixelsChanged(y, y);
    }
};

TEST(ShownFrame, AWrittenRowDiffersUntilPresentedAndTheSamePixelsAgainDoNot) {
    Shown s;
    EXPECT_TRUE(s.shown.Differs(*s.display, s.mouse)); // nothing shown yet
    s.shown.Presented(*s.display, s.mouse);
    EXPECT_FALSE(s.shown.MayDiffer(*s.display, s.mouse));

    s.Write(10, 200, 7);
    EXPECT_TRUE(s.shown.RowMayDiffer(*s.display, 200));
    EXPECT_FALSE(s.shown.RowMayDiffer(*s.display, 199));
    // Asked twice before it is presented, it still differs.
    EXPECT_TRUE(s.shown.Differs(*s.display, s.mouse));
    EXPECT_TRUE(s.shown.Differs(*s.display, s.mouse));
    s.shown.Presented(*s.display, s.mouse);
    EXPECT_FALSE(s.shown.Differs(*s.display, s.mouse));
    EXPECT_FALSE(s.shown.RowMayDiffer(*s.display, 200));

    // The status line rewritten with the pixels it had: marked, but what is on show still.
    s.Write(10, 200, 7);
    EXPECT_TRUE(s.shown.MayDiffer(*s.display, s.mouse));
    EXPECT_FALSE(s.shown.Differs(*s.display, s.mouse));
    EXPECT_FALSE(s.shown.MayDiffer(*s.display, s.mouse));
}

TEST(ShownFrame, RowsWrittenBetweenPresentationsAreAllCopied) {
    Shown s;
    s.shown.Presented(*s.display, s.mouse);
    s.Write(0, 0, 1);
    EXPECT_TRUE(s.shown.Differs(*s.display, s.mouse));
    s.Write(5, 479, 2); // after a comparison found a difference, before the presentation
    s.shown.Presented(*s.display, s.mouse);
    EXPECT_EQ(s.shown.Shown()[0], 1);
    EXPECT_EQ(s.shown.Shown()[static_cast<size_t>(479) * machine::Display::kWidth + 5], 2);
    // Written back as it was shown before: it differs from what is on show now.
    s.Write(5, 479, 0);
    EXPECT_TRUE(s.shown.Differs(*s.display, s.mouse));
}

TEST(ShownFrame, ADisplayBegunAnewIsComparedWhole) {
    Shown s;
    s.Write(1, 1, 3);
    s.Write(1, 2, 3);
    s.shown.Presented(*s.display, s.mouse);
    // Another display with fewer changes behind it: its marks say nothing of what is on show.
    Shown other;
    other.Write(1, 1, 3);
    EXPECT_TRUE(s.shown.Differs(*other.display, other.mouse));
}

} // namespace
} // namespace brenix::hosts
