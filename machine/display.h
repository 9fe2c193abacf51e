// The PC's display: a 640 x 480 framebuffer of colour numbers in the 16-colour graphics mode, and the
// 80 x 25 character screen of the text mode the machine starts in.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace brenix::machine {

struct Rgb {
    uint8_t r, g, b;
};

// The standard 16-colour palette of the graphics mode.
extern const std::array<Rgb, 16> kPalette;

enum class DisplayMode { Text, Graphics };

struct Display {
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kTextColumns = 80;
    static constexpr int kTextRows = 25;

    DisplayMode mode = DisplayMode::Text;
    // Colour numbers 0 to 15, row by row from the top-left pixel.
    std::array<uint8_t, static_cast<size_t>(kWidth) * kHeight> pixels{};
    // The text-mode screen: one code page 437 character a cell.
    std::array<uint8_t, static_cast<size_t>(kTextColumns) * kTextRows> text{};
    // Grows on every change of what is shown, so that a host can tell when to present again.
    uint64_t generation = 0;
    // The generation of the last write into each row of the framebuffer, so that a host compares and
    // copies only the rows written since it last looked, never the whole frame.
    std::array<uint64_t, kHeight> rowGeneration{};

    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; }
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
    uint8_t& TextAt(int row, int column) { return text[static_cast<size_t>(row) * kTextColumns + column]; }
    uint8_t TextAt(int row, int column) const {
        return text[static_cast<size_t>(row) * kTextColumns + column];
    }

    void ClearText() {
        text.fill(' ');
        ++generation;
    }
    void ClearPixels(uint8_t colour = 0) {
        pixels.fill(colour);
        PixelsChanged(0, kHeight - 1);
    }
    // Rows `top` to `bottom` of the framebuffer were written (as far as they lie on the screen).
    void PixelsChanged(int top, int bottom) {
        ++generation;
        for (int y = std::max(top, 0); y <= std::min(bottom, kHeight - 1); ++y)
            rowGeneration[static_cast<size_t>(y)] = generation;
    }
    Display() { text.fill(' '); }
};

} // namespace brenix::machine
