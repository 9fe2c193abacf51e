#include "hosts/replay/movie_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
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

// The smallest rectangle that holds every pixel where the two frames differ; nothing when they match.
Rect Changed(const machine::Frame& before, const machine::Frame& after) {
    int top = kHeight, bottom = -1, left = kWidth, right = -1;
    for (int y = 0; y < kHeight; ++y) {
        const size_t line = static_cast<size_t>(y) * kWidth;
        if (std::memcmp(&before[line], &after[line], kWidth) == 0) continue;
        top = std::min(top, y);
        bottom = y;
        int x = 0;
        while (before[line + x] == after[line + x])
            ++x;
        left = std::min(left, x);
        x = kWidth - 1;
        while (before[line + x] == after[line + x])
            --x;
        right = std::max(right, x);
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace

struct Movie::Encoder {
    std::string bytes;
    GifFileType* gif = nullptr;
};

Movie::Movie() : encoder_(std::make_unique<Encoder>()) {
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

void Movie::Offer(const machine::Frame& picture, int64_t atMs) {
    if (!failure_.empty() || encoder_->gif == nullptr) return;
    if (!pending_.empty() && picture == pending_) return;
    if (!pending_.empty() && atMs > pendingAtMs_) {
        Write(pending_, pendingAtMs_, atMs);
        shown_ = pending_;
    }
    // A frame that would be up for no time at all is replaced by the one that follows it at once.
    pending_ = picture;
    pendingAtMs_ = atMs;
}

void Movie::Write(const machine::Frame& frame, int64_t fromMs, int64_t toMs) {
    Rect rect = shown_.empty() ? Rect{0, 0, kWidth, kHeight} : Changed(shown_, frame);
    // A frame that changes nothing still has to stand for its time: one pixel, the same again.
    if (rect.width == 0) rect = {0, 0, 1, 1};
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
            pending_ = machine::Frame(static_cast<size_t>(kWidth) * kHeight, 0);
            pendingAtMs_ = endMs;
        }
        Write(pending_, pendingAtMs_, std::max(endMs, pendingAtMs_) + kMovieHoldMs);
    }
    int error = 0;
    const bool closed = encoder_->gif == nullptr || EGifCloseFile(encoder_->gif, &error) == GIF_OK;
    encoder_->gif = nullptr;
    if (failure_.empty() && !closed) failure_ = GifProblem(error);
    if (!failure_.empty()) return Error{failure_};
    return std::move(encoder_->bytes);
}

} // namespace brenix::replay
