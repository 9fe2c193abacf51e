// Presenting: the framebuffer reaches the window only when its pixels (or the pointer) changed, at most
// once a display refresh, and only the rows that changed are converted; the pointer is drawn over the
// presented picture, never into the framebuffer.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "hosts/common/pointer_arrow.h"
#include "hosts/window/pixel_convert.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_layout.h"

namespace brenix::window {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;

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
    UploadFrame();
    ShowFrame();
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
            const size_t at = static_cast<size_t>(y) * kWidth;
            if (std::memcmp(&display.pixels[at], shown_.Shown().data() + at, kWidth) != 0) include(y, y);
        }
        if (shown_.Pointer()) include(shown_.PointerY(), shown_.PointerY() + machine::kArrowHeight - 1);
    }
    if (pointer) include(mouse.Y(), mouse.Y() + machine::kArrowHeight - 1);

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
            machine::DrawArrow(picture, stride, mouse.X(), mouse.Y() - first, colours[0], colours[15],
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
