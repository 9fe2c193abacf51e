// A frame as the bytes of a 16-colour indexed PNG (4 bits a pixel, the standard palette), with a
// compressor of our own: for a host without libpng (the page), so that its pictures are as small and
// as exact as the native ones.
#pragma once

#include <string>

#include "hosts/common/frame_png.h"

namespace brenix::hosts {

// The PNG file of a 640 x 480 frame; its colour numbers are taken modulo 16.
std::string IndexedPng(const Frame& frame);

} // namespace brenix::hosts
