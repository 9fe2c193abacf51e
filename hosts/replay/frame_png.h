// Frames of the screen as pictures, and their PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/result.h"

namespace brenix::replay {

// 640 x 480 colour numbers, row by row from the top-left pixel.
using Frame = std::vector<uint8_t>;

// What the display shows: the graphics screen as it stands, or in text mode the 25 rows of the text
// screen drawn with the character set in light grey on black, the rest of the picture black.
Frame CaptureFrame(const platform::Display& display);

// The graphics screen's pixels, whatever the display's mode.
Frame GraphicsPixels(const platform::Display& display);

// Writes a frame as a 640 x 480 PNG with the 16-colour palette, as a new file renamed into place: a
// target that is not a regular file is refused, and a failure leaves the target as it was. The error
// reads "cannot write PATH: why".
Status WriteFramePng(const std::string& path, const Frame& frame);

} // namespace brenix::replay
