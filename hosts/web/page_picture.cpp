/*
 * Turns palette numbers into 32-bit canvas pixels, through a table of the 16 colours built for
 * each picture, and passes finished pixels and the switch between screens on to the page.
 */
#include "hosts/web/page_picture.h"

#include <page_bridge.h>

namespace brenix::web {

// 0xAABBGGRR read as a little-endian word.
uint32_t CanvasColour(int index) {
    const machine::Rgb c = machine::kPalette[static_cast<size_t>(index)];
    // Red 0x11, green 0x22, blue 0x33 give 0xFF332211, which lies in memory as 11 22 33 FF,
    // opaque.
    return 0xFF000000u | static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.g) << 8 | c.r;
}

void PaintCanvasPixels(std::span<const uint8_t> numbers, std::vector<uint32_t>& pixels) {
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = CanvasColour(i);
    }
    pixels.resize(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        // The mask keeps the lookup inside the 16 entries: 0x1F reads colour 15.
        pixels[i] = colours[numbers[i] & 15u];
    }
}

std::vector<uint32_t> CanvasPixels(const hosts::Frame& frame) {
    std::vector<uint32_t> pixels;
    PaintCanvasPixels(frame, pixels);
    return pixels;
}

void ShowCanvasPixels(const uint32_t* pixels) {
    page::ShowFrame(pixels, machine::Display::kWidth, machine::Display::kHeight);
}

void ShowGraphics(bool on) {
    page::ShowGraphics(on);
}

} // namespace brenix::web
