#include "hosts/replay/movie_gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "hosts/replay/gif_lzw.h"

namespace brenix::replay {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;
// A frame's delay is a 16-bit count of hundredths of a second.
constexpr int64_t kLongestDelayCs = 65535;
constexpr int kNoTransparency = -1;

// Times are kept in milliseconds and rounded to hundredths only where a frame is written, so that
// steps that are no whole hundredth add up without drift.
int64_t Hundredths(int64_t ms) {
    return (ms + 5) / 10;
}

void PutWord(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Whether two rows of colour numbers differ: eight pixels a step and no early way out, which the
// compiler turns into wide loads and is quicker than a call to memcmp for each of the 480 rows.
using Row = std::span<const uint8_t, kWidth>;

bool RowsDiffer(Row a, Row b) {
    uint64_t any = 0;
    for (size_t x = 0; x < a.size(); x += 8) {
        uint64_t u = 0, v = 0;
        std::memcpy(&u, &a[x], sizeof u);
        std::memcpy(&v, &b[x], sizeof v);
        any |= u ^ v;
    }
    return any != 0;
}

} // namespace

struct Movie::Encoder {
    std::string bytes;
    GifLzw lzw;
};

Movie::Movie() : encoder_(std::make_unique<Encoder>()) {
    changedFrom_.fill(kWidth);
    changedTo_.fill(-1);
    std::string& out = encoder_->bytes;
    out = "GIF89a";
    PutWord(out, kWidth);
    PutWord(out, kHeight);
    // A global table of 16 colours (2 to the power 3 + 1), 4 bits of each primary, no background.
    out.push_back(static_cast<char>(0x80 | (3 << 4) | 3));
    out.push_back('\0');
    out.push_back('\0');
    for (const machine::Rgb& colour : machine::kPalette) {
        out.push_back(static_cast<char>(colour.r));
        out.push_back(static_cast<char>(colour.g));
        out.push_back(static_cast<char>(colour.b));
    }
    // Played over and over, as pictures of a program at work are shown.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
}

Movie::~Movie() = default;

void Movie::Offer(const machine::Frame& picture, int64_t atMs) {
    if (finished_) return;
    if (pending_.empty()) {
        // The first frame is the whole screen.
        pending_ = picture;
        pendingAtMs_ = atMs;
        return;
    }
    // Row by row against the frame before: equal rows stay as they are, the others are copied in and
    // their changed columns kept for the frame's rectangle.
    bool differs = false;
    for (int y = 0; y < kHeight; ++y) {
        const size_t line = static_cast<size_t>(y) * kWidth;
        const Row now = std::span(picture).subspan(line).first<kWidth>();
        const std::span<uint8_t, kWidth> was = std::span(pending_).subspan(line).first<kWidth>();
        if (!RowsDiffer(now, was)) continue;
        if (!differs) {
            differs = true;
            // The frame before is done: it lasts until now. One that would be up for no time at all
            // is replaced by this one at once, the changes of both together.
            if (atMs > pendingAtMs_) Write(pendingAtMs_, atMs);
            pendingAtMs_ = atMs;
        }
        int left = 0;
        while (now[left] == was[left])
            ++left;
        int right = kWidth - 1;
        while (now[right] == was[right])
            --right;
        changedFrom_[y] = static_cast<int16_t>(std::min<int>(changedFrom_[y], left));
        changedTo_[y] = static_cast<int16_t>(std::max<int>(changedTo_[y], right));
        std::copy(now.begin(), now.end(), was.begin());
    }
}

void Movie::Write(int64_t fromMs, int64_t toMs) {
    Rect rect{0, 0, kWidth, kHeight};
    if (wroteAny_) {
        int top = kHeight, bottom = -1, left = kWidth, right = -1;
        for (int y = 0; y < kHeight; ++y) {
            if (changedFrom_[y] > changedTo_[y]) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min<int>(left, changedFrom_[y]);
            right = std::max<int>(right, changedTo_[y]);
        }
        // A frame that changes nothing still has to stand for its time: one pixel, the same again.
        rect = bottom < 0 ? Rect{0, 0, 1, 1} : Rect{left, top, right - left + 1, bottom - top + 1};
    }
    const bool first = !wroteAny_;
    wroteAny_ = true;
    const machine::Frame& frame = pending_;
    int64_t delayCs = std::max<int64_t>(Hundredths(toMs) - Hundredths(fromMs), 1);

    // Within the rectangle, what did not change is left as it shows, in a colour that the changed
    // pixels do not use, marked transparent: long runs of it cost the encoder next to nothing.
    int transparent = kNoTransparency;
    const bool partial = !first && rect.width * rect.height > 1;
    if (partial) {
        uint32_t used = 0;
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            for (int x = changedFrom_[y]; x <= changedTo_[y]; ++x) {
                used |= 1U << (frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] & 15);
            }
        }
        for (int colour = 0; colour < 16 && transparent == kNoTransparency; ++colour) {
            if ((used & (1U << colour)) == 0) transparent = colour;
        }
    }

    std::string& out = encoder_->bytes;
    GifLzw& lzw = encoder_->lzw;
    auto putControl = [&](int64_t cs, int transparentColour) {
        constexpr int kDoNotDispose = 1;
        const bool marked = transparentColour != kNoTransparency;
        out.append("\x21\xF9\x04", 3);
        out.push_back(static_cast<char>((kDoNotDispose << 2) | (marked ? 1 : 0)));
        PutWord(out, static_cast<int>(cs));
        out.push_back(static_cast<char>(marked ? transparentColour : 0));
        out.push_back('\0');
    };
    auto putDescriptor = [&](const Rect& r) {
        out.push_back('\x2C');
        PutWord(out, r.left);
        PutWord(out, r.top);
        PutWord(out, r.width);
        PutWord(out, r.height);
        out.push_back('\0'); // no colour table of its own, not interlaced
    };
    auto pixel = [&](int x, int y) {
        return &frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    };

    putControl(std::min(delayCs, kLongestDelayCs), transparent);
    putDescriptor(rect);
    lzw.Begin();
    if (transparent == kNoTransparency) {
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            lzw.Pixels(pixel(rect.left, y), rect.width);
        }
    } else {
        const int right = rect.left + rect.width - 1;
        int unchanged = 0;
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            if (changedFrom_[y] > changedTo_[y]) {
                unchanged += rect.width;
                continue;
            }
            unchanged += changedFrom_[y] - rect.left;
            lzw.Run(static_cast<uint8_t>(transparent), unchanged);
            lzw.Pixels(pixel(changedFrom_[y], y), changedTo_[y] - changedFrom_[y] + 1);
            unchanged = right - changedTo_[y];
        }
        lzw.Run(static_cast<uint8_t>(transparent), unchanged);
    }
    lzw.End(out);
    changedFrom_.fill(kWidth);
    changedTo_.fill(-1);

    // Longer than one delay can say: the rest in frames of one unchanged pixel.
    for (delayCs -= kLongestDelayCs; delayCs > 0; delayCs -= kLongestDelayCs) {
        putControl(std::min(delayCs, kLongestDelayCs), kNoTransparency);
        putDescriptor({0, 0, 1, 1});
        lzw.Begin();
        lzw.Pixels(pixel(0, 0), 1);
        lzw.End(out);
    }
}

Result<std::string> Movie::Finish(int64_t endMs) {
    if (finished_) return Error{"the movie was finished already"};
    finished_ = true;
    if (pending_.empty()) {
        // Nothing was ever offered: the movie is one black frame.
        pending_ = machine::Frame(static_cast<size_t>(kWidth) * kHeight, 0);
        pendingAtMs_ = endMs;
    }
    Write(pendingAtMs_, std::max(endMs, pendingAtMs_) + kMovieHoldMs);
    encoder_->bytes.push_back('\x3B'); // the trailer
    return std::move(encoder_->bytes);
}

} // namespace brenix::replay
