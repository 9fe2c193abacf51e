// What a replay is filmed onto: the picture as the user would see it each time the run takes an input
// line, at the film's pace. The native replay makes a GIF of it (Movie); the page shows it as it comes.
#pragma once

#include <cstdint>

#include "hosts/common/frame_png.h"

namespace brenix::replay {

class Reel {
public:
    virtual ~Reel() = default;
    // The picture as it stands `atMs` milliseconds into the film (never earlier than the last time).
    virtual void Offer(const hosts::Frame& picture, int64_t atMs) = 0;
};

} // namespace brenix::replay
