// A replay as an animated GIF: a frame each time the picture differs at one of the moments it is
// offered, each frame only the rectangle that changed, over one palette of the display's 16 colours.
#pragma once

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
    void Offer(const machine::Frame& picture, int64_t atMs) override;

    // Ends the movie at `endMs`: the last frame lasts until then and kMovieHoldMs more. Returns the
    // whole GIF file; the movie takes no more frames. The error names what went wrong, without a path.
    Result<std::string> Finish(int64_t endMs);

private:
    struct Encoder;
    void Write(const machine::Frame& frame, int64_t fromMs, int64_t toMs);

    std::unique_ptr<Encoder> encoder_;
    machine::Frame shown_;   // what the frames written so far add up to; empty before the first
    machine::Frame pending_; // the last frame offered, written once its end is known; empty before the first
    int64_t pendingAtMs_ = 0;
    std::string failure_; // the first thing that went wrong, or nothing
};

} // namespace brenix::replay
