// A replay as an animated GIF: a frame each time the picture differs at one of the moments it is
// offered, each frame only the rectangle that changed, over one palette of the display's 16 colours.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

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

    // Ends the movie at `endMs`: the last frame lasts until then and kMovieHoldMs more. Returns the
    // whole GIF file; the movie takes no more frames. The error names what went wrong, without a path.
    Result<std::string> Finish(int64_t endMs);

private:
    struct Encoder;
    // Writes the pending frame, up from `fromMs` to `toMs`: the rectangle of what changed since the
    // frame written before it (the whole screen for the first).
    void Write(int64_t fromMs, int64_t toMs);

    std::unique_ptr<Encoder> encoder_;
    hosts::Frame pending_; // the last frame offered, written once its end is known; empty before the first
    int64_t pendingAtMs_ = 0;
    bool wroteAny_ = false;
    // For each row, the first and last column where the pending frame differs from what the frames
    // written so far add up to (found as each frame is compared with the one before, so that no frame
    // is compared or copied twice); first > last where none.
    std::array<int16_t, machine::Display::kHeight> changedFrom_{};
    std::array<int16_t, machine::Display::kHeight> changedTo_{};
    std::string failure_; // the first thing that went wrong, or nothing
};

} // namespace brenix::replay
