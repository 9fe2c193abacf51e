#include "hosts/replay/movie_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace brenix::replay {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;
// A frame's delay is a 16-bit count of hundredths of a second.
constexpr int64_t kLongestDelayCs = 65535;

// Times are kept in milliseconds and rounded to hundredths only where a frame is written, so that
// steps that are no whole hundredth add up without drift.
int64_t Hundredths(int64_t ms) {
    return (ms + 5) / 10;
}

std::string GifProblem(int code) {
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text != nullptr ? text : "the encoder failed");
}

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
    return count;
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
    GifFileType* gif = nullptr;
};

Movie::Movie() : encoder_(std::make_unique<Encoder>()) {
    changedFrom_.fill(kWidth);
    changedTo_.fill(-1);
    int error = 0;
    GifFileType* gif = EGifOpen(&encoder_->bytes, AppendBytes, &error);
    if (gif == nullptr) {
        failure_ = GifProblem(error);
        return;
    }
    encoder_->gif = gif;
    std::array<GifColorType, 16> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {machine::kPalette[i].r, machine::kPalette[i].g, machine::kPalette[i].b};
    }
    ColorMapObject* palette = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // Played over and over, as pictures of a program at work are shown.
    static const GifByteType kLoopName[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    EGifSetGifVersion(gif, true);
    const bool ok = palette != nullptr && EGifPutScreenDesc(gif, kWidth, kHeight, 4, 0, palette) == GIF_OK &&
                    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                    EGifPutExtensionBlock(gif, 11, kLoopName) == GIF_OK &&
                    EGifPutExtensionBlock(gif, 3, kLoopForever) == GIF_OK &&
                    EGifPutExtensionTrailer(gif) == GIF_OK;
    GifFreeMapObject(palette);
    if (!ok) failure_ = GifProblem(gif->Error);
}

Movie::~Movie() {
    if (encoder_->gif != nullptr) EGifCloseFile(encoder_->gif, nullptr);
}

void Movie::Offer(const hosts::Frame& picture, int64_t atMs) {
    if (!failure_.empty() || encoder_->gif == nullptr) return;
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
    wroteAny_ = true;
    changedFrom_.fill(kWidth);
    changedTo_.fill(-1);
    const hosts::Frame& frame = pending_;
    int64_t delayCs = std::max<int64_t>(Hundredths(toMs) - Hundredths(fromMs), 1);

    GifFileType* gif = encoder_->gif;
    auto putControl = [&](int64_t cs) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(cs);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    };
    auto putPixels = [&](const Rect& r) {
        if (EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, nullptr) != GIF_OK) return false;
        std::vector<GifPixelType> row(static_cast<size_t>(r.width));
        for (int y = r.top; y < r.top + r.height; ++y) {
            std::copy_n(&frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(r.left)], r.width,
                        row.begin());
            if (EGifPutLine(gif, row.data(), r.width) != GIF_OK) return false;
        }
        return true;
    };

    bool ok = putControl(std::min(delayCs, kLongestDelayCs)) && putPixels(rect);
    // Longer than one delay can say: the rest in frames of one unchanged pixel.
    for (delayCs -= kLongestDelayCs; ok && delayCs > 0; delayCs -= kLongestDelayCs) {
        ok = putControl(std::min(delayCs, kLongestDelayCs)) && putPixels({0, 0, 1, 1});
    }
    if (!ok && failure_.empty()) failure_ = GifProblem(gif->Error);
}

Result<std::string> Movie::Finish(int64_t endMs) {
    if (failure_.empty() && encoder_->gif != nullptr) {
        if (pending_.empty()) {
            // Nothing was ever offered: the movie is one black frame.
            pending_ = hosts::Frame(static_cast<size_t>(kWidth) * kHeight, 0);
            pendingAtMs_ = endMs;
        }
        Write(pendingAtMs_, std::max(endMs, pendingAtMs_) + kMovieHoldMs);
    }
    int error = 0;
    const bool closed = encoder_->gif == nullptr || EGifCloseFile(encoder_->gif, &error) == GIF_OK;
    encoder_->gif = nullptr;
    if (failure_.empty() && !closed) failure_ = GifProblem(error);
    if (!failure_.empty()) return Error{failure_};
    return std::move(encoder_->bytes);
}

} // namespace brenix::replay
