// Presenting: the framebuffer reaches the window only when its pixels (or the pointer) changed, at most
// once a display refresh, and only the rectangles that changed are converted, scaled and pushed to the
// screen; the pointer is drawn over the presented picture, never into the framebuffer.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "hosts/common/pointer_arrow.h"
#include "hosts/window/pixel_convert.h"
#include "hosts/window/wayland_present.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_layout.h"

namespace brenix::window {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;
// Past this many changed rectangles, one around them all costs less than pushing each.
constexpr size_t kMostRectangles = 16;

// A rectangle of frame pixels, its corners included.
struct FrameRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The frame's changed rectangles: for each row written since the last presentation whose pixels
// differ from what is on show the columns from its first to its last difference, the pointer's cell
// where it was and where it is now, and rows that follow each other merged into one rectangle.
std::vector<FrameRect> ChangedRectangles(const machine::Display& display, const hosts::ShownFrame& shown,
                                         const machine::MouseDriver& mouse) {
    std::array<int, kHeight> from{};
    std::array<int, kHeight> to{};
    from.fill(kWidth);
    to.fill(-1);
    auto include = [&](int left, int top, int right, int bottom) {
        for (int y = std::max(0, top); y <= std::min(kHeight - 1, bottom); ++y) {
            from[y] = std::min(from[y], std::max(0, left));
            to[y] = std::max(to[y], std::min(kWidth - 1, right));
        }
    };
    if (!shown.Valid()) {
        include(0, 0, kWidth - 1, kHeight - 1);
    } else {
        for (int y = 0; y < kHeight; ++y) {
            // Only the rows written since the last presentation can differ from it.
            if (!shown.RowMayDiffer(display, y)) continue;
            const auto now = std::span(display.pixels).subspan(static_cast<size_t>(y) * kWidth, kWidth);
            const auto was = std::span(shown.Shown()).subspan(static_cast<size_t>(y) * kWidth, kWidth);
            if (std::memcmp(now.data(), was.data(), kWidth) == 0) continue;
            int left = 0, right = kWidth - 1;
            while (now[left] == was[left])
                ++left;
            while (now[right] == was[right])
                --right;
            include(left, y, right, y);
        }
        if (shown.Pointer()) {
            include(shown.PointerX(), shown.PointerY(), shown.PointerX() + hosts::kArrowWidth - 1,
                    shown.PointerY() + hosts::kArrowHeight - 1);
        }
    }
    if (mouse.PointerVisible()) {
        include(mouse.X(), mouse.Y(), mouse.X() + hosts::kArrowWidth - 1,
                mouse.Y() + hosts::kArrowHeight - 1);
    }
    std::vector<FrameRect> rects;
    for (int y = 0; y < kHeight; ++y) {
        if (to[y] < 0) continue;
        if (!rects.empty() && rects.back().bottom == y - 1) {
            FrameRect& last = rects.back();
            last.bottom = y;
            last.left = std::min(last.left, from[y]);
            last.right = std::max(last.right, to[y]);
        } else {
            rects.push_back({from[y], y, to[y], y});
        }
    }
    if (rects.size() > kMostRectangles) {
        FrameRect all = rects.front();
        for (const FrameRect& r : rects) {
            all = {std::min(all.left, r.left), all.top, std::max(all.right, r.right), r.bottom};
        }
        rects = {all};
    }
    return rects;
}

// The window's own surface where the picture can be written straight into it: SDL's software
// renderer draws into that surface too, in a format of 32-bit pixels laid out as the palette's.
SDL_Surface* DirectSurface(SDL_Window* window, SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) == 0)
        return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return nullptr;
    const Uint32 format = surface->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? surface : nullptr;
}

} // namespace

bool WindowHost::ChangedSincePresented() {
    return shown_.Differs(GetMachine().display, GetMachine().mouse);
}

void WindowHost::PresentIfDue() {
    if (window_ == nullptr) return;
    const auto now = Clock::now();
    if (now < nextPresent_ || !ChangedSincePresented()) return;
    Present();
    nextPresent_ = now + refresh_;
}

bool WindowHost::PresentWaiting() {
    return window_ != nullptr && shown_.MayDiffer(GetMachine().display, GetMachine().mouse);
}

WindowHost::Clock::duration WindowHost::UntilPresentDue() {
    if (!PresentWaiting()) return refresh_;
    return std::max<Clock::duration>(Clock::duration::zero(), nextPresent_ - Clock::now());
}

WindowHost::Clock::duration WindowHost::UntilDue(Clock::duration most) {
    Clock::duration wait = most;
    if (PresentWaiting()) wait = std::min(wait, UntilPresentDue());
    if (titleBackAt_) wait = std::min<Clock::duration>(wait, *titleBackAt_ - Clock::now());
    return std::max<Clock::duration>(Clock::duration::zero(), wait);
}

void WindowHost::Present() {
    if (wayland_ != nullptr) {
        PresentOnWayland();
        return;
    }
    if (SDL_Surface* surface = DirectSurface(window_, renderer_); surface != nullptr) {
        PresentInto(surface);
        return;
    }
    UploadFrame();
    ShowFrame();
}

void WindowHost::PresentInto(SDL_Surface* surface) {
    // A surface made afresh (the window resized, full screen) holds nothing of the frame.
    if (surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_) shown_.Forget();
    std::vector<SDL_Rect> pushed;
    if (!DrawChanged(surface, pushed)) return; // shown again next time
    if (!pushed.empty() &&
        SDL_UpdateWindowSurfaceRects(window_, pushed.data(), static_cast<int>(pushed.size())) != 0)
        return; // shown again next time
    surface_ = surface;
    surfaceWidth_ = surface->w;
    surfaceHeight_ = surface->h;
    shown_.Presented(GetMachine().display, GetMachine().mouse);
}

void WindowHost::PresentOnWayland() {
    const std::pair<int, int> size = DrawableSize();
    const std::optional<WaylandPresent::Canvas> canvas = wayland_->Begin(size.first, size.second);
    if (!canvas) {
        // Shown again next time; a failure, not a buffer the compositor still holds, is said once.
        if (!wayland_->Trouble().empty() && !presentTroubleSaid_) {
            Note("cannot draw the window: " + wayland_->Trouble());
            presentTroubleSaid_ = true;
        }
        return;
    }
    if (canvas->fresh) shown_.Forget();
    std::vector<SDL_Rect> pushed;
    if (!DrawChanged(canvas->surface, pushed)) return;
    if (!pushed.empty()) wayland_->Commit(pushed);
    shown_.Presented(GetMachine().display, GetMachine().mouse);
}

std::pair<int, int> WindowHost::DrawableSize() const {
    int width = 0;
    int height = 0;
    if (renderer_ != nullptr && SDL_GetRendererOutputSize(renderer_, &width, &height) == 0)
        return {width, height};
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    return {width, height};
}

bool WindowHost::DrawChanged(SDL_Surface* surface, std::vector<SDL_Rect>& pushed) {
    const machine::Display& display = GetMachine().display;
    const machine::MouseDriver& mouse = GetMachine().mouse;
    const bool whole = !shown_.Valid();
    const std::vector<FrameRect> rects = ChangedRectangles(display, shown_, mouse);
    if (picture_.empty()) picture_.resize(static_cast<size_t>(kWidth) * kHeight);
    // The picture of what is on show: the changed rows converted again, the pointer over them.
    for (const FrameRect& r : rects) {
        ConvertRows(display.pixels.data(), &picture_[static_cast<size_t>(r.top) * kWidth], kWidth, r.top,
                    r.bottom);
    }
    if (mouse.PointerVisible()) {
        const std::array<uint32_t, 16>& colours = WindowPalette();
        hosts::DrawArrow(picture_.data(), kWidth, mouse.X(), mouse.Y(), colours[0], colours[15]);
    }

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const FrameLayout layout = LayoutFrame(surface->w, surface->h);
    const int scale = layout.width / kWidth;
    const bool wholeScale = scale >= 1 && layout.width == kWidth * scale && layout.height == kHeight * scale;
    const bool border =
        layout.x > 0 || layout.y > 0 || layout.width < surface->w || layout.height < surface->h;
    if (whole && border) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    pushed.clear();
    if (wholeScale) {
        const std::span<uint8_t> bytes(static_cast<uint8_t*>(surface->pixels),
                                       static_cast<size_t>(surface->pitch) * surface->h);
        for (const FrameRect& r : rects) {
            const int count = r.right - r.left + 1;
            const size_t rowBytes = static_cast<size_t>(count) * scale * sizeof(uint32_t);
            for (int y = r.top; y <= r.bottom; ++y) {
                const size_t at = static_cast<size_t>(layout.y + y * scale) * surface->pitch +
                                  static_cast<size_t>(layout.x + r.left * scale) * sizeof(uint32_t);
                uint8_t* const first = &bytes[at];
                ScaleRow(&picture_[static_cast<size_t>(y) * kWidth + r.left], count,
                         reinterpret_cast<uint32_t*>(first), scale);
                for (int k = 1; k < scale; ++k)
                    std::memcpy(&bytes[at + static_cast<size_t>(k) * surface->pitch], first, rowBytes);
            }
            pushed.push_back({layout.x + r.left * scale, layout.y + r.top * scale, count * scale,
                              (r.bottom - r.top + 1) * scale});
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!wholeScale && !rects.empty()) {
        // Shrunk to fit a window smaller than the frame: the whole picture stretched by SDL, as its
        // renderer would.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture_.data(), kWidth, kHeight, 32,
                                                                 kWidth * 4, surface->format->format);
        if (source == nullptr) return false;
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
        if (border) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_BlitScaled(source, nullptr, surface, &target);
        SDL_FreeSurface(source);
        pushed.clear();
        pushed.push_back({0, 0, surface->w, surface->h});
    } else if (whole) {
        pushed.clear();
        pushed.push_back({0, 0, surface->w, surface->h});
    }
    return true;
}

void WindowHost::UploadFrame() {
    const machine::Display& display = GetMachine().display;
    const machine::MouseDriver& mouse = GetMachine().mouse;
    const bool pointer = mouse.PointerVisible();

    // Only the rows that changed are converted and uploaded: those whose pixels differ from what is
    // on show, and those under the pointer where it was and where it is now.
    int first = kHeight, last = -1;
    auto include = [&](int from, int to) {
        first = std::max(0, std::min(first, from));
        last = std::min(kHeight - 1, std::max(last, to));
    };
    if (!shown_.Valid()) {
        include(0, kHeight - 1);
    } else {
        for (int y = 0; y < kHeight; ++y) {
            if (!shown_.RowMayDiffer(display, y)) continue;
            const size_t at = static_cast<size_t>(y) * kWidth;
            if (std::memcmp(&display.pixels[at], shown_.Shown().data() + at, kWidth) != 0) include(y, y);
        }
        if (shown_.Pointer()) include(shown_.PointerY(), shown_.PointerY() + hosts::kArrowHeight - 1);
    }
    if (pointer) include(mouse.Y(), mouse.Y() + hosts::kArrowHeight - 1);

    if (first <= last) {
        const SDL_Rect rows{0, first, kWidth, last - first + 1};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &rows, &pixels, &pitch) != 0) return; // shown again next time
        auto* const picture = static_cast<uint32_t*>(pixels);
        const int stride = pitch / static_cast<int>(sizeof(uint32_t));
        ConvertRows(display.pixels.data(), picture, stride, first, last);
        if (pointer) {
            // The arrow is drawn in the locked rows' own coordinates.
            const std::array<uint32_t, 16>& colours = WindowPalette();
            hosts::DrawArrow(picture, stride, mouse.X(), mouse.Y() - first, colours[0], colours[15],
                             last - first + 1);
        }
        SDL_UnlockTexture(texture_);
    }
    shown_.Presented(display, mouse);
}

void WindowHost::ShowFrame() {
    int areaWidth = kWidth;
    int areaHeight = kHeight;
    SDL_GetRendererOutputSize(renderer_, &areaWidth, &areaHeight);
    const FrameLayout layout = LayoutFrame(areaWidth, areaHeight);
    const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    // The black border, where the frame does not fill the window.
    if (layout.x > 0 || layout.y > 0 || layout.width < areaWidth || layout.height < areaHeight) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

} // namespace brenix::window
