// Where the 640 x 480 frame stands in the window: scaled by the largest whole factor that fits and
// centred on black, and which frame pixel lies under a point of the window.
#pragma once

namespace brenix::window {

struct FrameLayout {
    // The frame's top-left corner and size in the window's drawable pixels.
    int x = 0;
    int y = 0;
    int width = 640;
    int height = 480;
};

// The frame in a drawable area of the given size. An area smaller than the frame still shows all of
// it, shrunk to fit.
FrameLayout LayoutFrame(int areaWidth, int areaHeight);

// The whole factor the window opens with: 2 where the usable part of the screen holds it, else 1.
int StartScale(int usableWidth, int usableHeight);

struct FramePoint {
    int x = 0;
    int y = 0;
};

// The frame pixel under a point of the drawable area. Points on the black border give pixels outside
// 0..639 x 0..479, which the mouse driver holds to its range.
FramePoint ToFramePixel(const FrameLayout& layout, double areaX, double areaY);

} // namespace brenix::window
