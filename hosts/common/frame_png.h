// Frames of the screen as pictures (frame_picture.cpp), and their PNG files (frame_png.cpp natively;
// in the page, frame_png_indexed.cpp with the hosts' own compressor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "machine/display.h"
#include "machine/mouse_driver.h"

namespace brenix::hosts {

// 640 x 480 colour numbers, row by row from the top-left pixel.
using Frame = std::vector<uint8_t>;

// What the display shows: the graphics screen as it stands, or in text mode the 25 rows of the text
// screen drawn with the character set in light grey on black, the rest of the picture black.
Frame CaptureFrame(const machine::Display& display);

// The graphics screen's pixels, whatever the display's mode.
Frame GraphicsPixels(const machine::Display& display);

// What a user sees: the display's picture with the mouse pointer drawn over it where the driver shows
// it, as the window shows it.
Frame ShownPicture(const machine::Display& display, const machine::MouseDriver& mouse);

// Writes a frame as a 640 x 480 PNG with the 16-colour palette, as a new file renamed into place: a
// target that is not a regular file is refused, and a failure leaves the target as it was. The error
// reads "cannot write PATH: why".
Status WriteFramePng(const std::string& path, const Frame& frame);
// The same into a file made new: where `path` exists already, nothing is written and the error's errnum
// is EEXIST.
Status WriteNewFramePng(const std::string& path, const Frame& frame);

} // namespace brenix::hosts
