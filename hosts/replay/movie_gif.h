// A replay as an animated GIF: a frame each time the picture differs at one of the moments it is
// offered, each frame only the rectangle that changed, over one palette of the display's 16 colours.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "hosts/common/frame_png.h"
#include "hosts/replay/reel.h"

namespace brenix::replay {

// How long the last frame stays up after the end of the run, in milliseconds.
constexpr int64_t kMovieHoldMs = 2000;

class Movie final : public Reel {
public:
    Movie();
    ~Movie() override;
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // The picture as it stands `atMs` milliseconds into the movie (never earlier than the last time
    // offered): it becomes a frame when it differs from the last one. The frame before it then lasts
    // until `atMs`.
    void Offer(const hosts::Frame& picture, int64_t atMs) override;
    // The same, comparing and packing only the rows flagged in `mayDiffer`: the others are taken as they
    // were in the picture offered before, unlooked at (a debug build checks that they are).
    void OfferChanged(const hosts::Frame& picture, int64_t atMs, const RowsThatMayDiffer& mayDiffer) override;

    // Ends the movie at `endMs`: the last frame lasts until then and kMovieHoldMs more. Returns the
    // whole GIF file; the movie takes no more frames, and a second Finish is an error.
    Result<std::string> Finish(int64_t endMs);

private:
    struct Encoder;
    // Offer's work, comparing only the rows flagged in `mayDiffer`, or all where it is null.
    void Take(const hosts::Frame& picture, int64_t atMs, const RowsThatMayDiffer* mayDiffer);
    // Encodes the pending frame as an image, while its rows are fresh in the cache: the rectangle of
    // what changed since the frame written before it (the whole screen for the first), in it what did
    // not change transparent. It is written once its delay is known.
    void Encode(const hosts::Frame& frame);
    // Writes the encoded pending frame, up from `fromMs` to `toMs`.
    void Write(int64_t fromMs, int64_t toMs);

    std::unique_ptr<Encoder> encoder_;
    // The last frame offered is written once its end is known; none before the first.
    bool pending_ = false;
    // What the film shows with the last frame offered: its colour numbers packed two to a byte.
    std::vector<uint8_t> shownPacked_ =
        std::vector<uint8_t>(static_cast<size_t>(machine::Display::kWidth) * machine::Display::kHeight / 2);
    uint8_t firstPixel_ = 0; // the last frame's top-left pixel
    int64_t pendingAtMs_ = 0;
    bool pendingIsFirst_ = true; // the pending frame is the film's first, written whole
    // For each row, the first and last column where the pending frame differs from what the frames
    // written so far add up to (found as each frame is compared with the one before, so that no frame
    // is compared or copied twice); first > last where none.
    std::array<int16_t, machine::Display::kHeight> changedFrom_{};
    std::array<int16_t, machine::Display::kHeight> changedTo_{};
    // For each pixel within those columns, 1 where a frame offered since the last one written changed
    // it: the others are as the film shows them.
    hosts::Frame touched_;
    uint32_t touchedColours_ = 0; // a bit for each colour those pixels have now (and maybe had)
    bool finished_ = false;
};

} // namespace brenix::replay
