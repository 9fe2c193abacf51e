// The frame on the page's canvas: the palette as the canvas's pixels, the picture handed to the page
// to show, and the graphics screen shown or put away.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hosts/common/frame_png.h"

namespace brenix::web {

// A palette colour as a canvas pixel: bytes R, G, B, A in memory.
uint32_t CanvasColour(int index);

// Colour numbers as canvas pixels, into `pixels` (made as long as `numbers`).
void PaintCanvasPixels(std::span<const uint8_t> numbers, std::vector<uint32_t>& pixels);
// The colour numbers of a frame as canvas pixels.
std::vector<uint32_t> CanvasPixels(const hosts::Frame& frame);

// Shows 640 x 480 canvas pixels on the page's screen.
void ShowCanvasPixels(const uint32_t* pixels);
// Shows the screen (graphics mode) or the page's text screen.
void ShowGraphics(bool on);

} // namespace brenix::web
