// What a replay is filmed onto: the picture as the user would see it each time the run takes an input
// line, at the film's pace. The native replay makes a GIF of it (Movie); the page shows it as it comes.
#pragma once

#include <bitset>
#include <cstdint>

#include "hosts/common/frame_png.h"

namespace brenix::replay {

// A flag for each row of a picture: set where the row may differ from the picture offered before.
using RowsThatMayDiffer = std::bitset<machine::Display::kHeight>;

class Reel {
public:
    virtual ~Reel() = default;
    // The picture as it stands `atMs` milliseconds into the film (never earlier than the last time).
    virtual void Offer(const hosts::Frame& picture, int64_t atMs) = 0;
    // The same, where the caller knows that the rows not flagged in `mayDiffer` hold what they held in
    // the picture offered before (a reel may then take them as unchanged without looking). A reel with
    // no use for it takes the picture as Offer does.
    virtual void OfferChanged(const hosts::Frame& picture, int64_t atMs, const RowsThatMayDiffer& mayDiffer) {
        static_cast<void>(mayDiffer);
        Offer(picture, atMs);
    }
    // Whether the picture due `atMs` milliseconds into the film is wanted: a reel that runs ahead
    // unseen (a player seeking) says no, and the picture is not made.
    virtual bool Wants(int64_t /*atMs*/) { return true; }
    // Called while the run goes on between two pictures (keys of a long line given, a polls line's
    // reads), so that a reel shown in a page can let the page answer meanwhile.
    virtual void Working() {}
};

} // namespace brenix::replay
