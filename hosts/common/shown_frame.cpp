/*
 * Keeps a copy of the last presented pixels and pointer, and tells whether the machine has since
 * moved on. MayDiffer is the cheap test by generation and pointer; Differs compares pixels, and
 * Presented updates the copy after the host has shown the frame.
 */
#include "hosts/common/shown_frame.h"

#include <cstring>
#include <span>

namespace brenix::hosts {
namespace {

constexpr size_t kRowBytes = machine::Display::kWidth;

} // namespace

bool ShownFrame::PointerMoved(const machine::MouseDriver& mouse) const {
    // A hidden pointer's position is ignored, since moving it changes nothing on show.
    return mouse.PointerVisible() != pointer_ ||
           (pointer_ && (mouse.X() != pointerX_ || mouse.Y() != pointerY_));
}

bool ShownFrame::MayDiffer(const machine::Display& display, const machine::MouseDriver& mouse) const {
    // Unequal rather than greater, so a generation that went back counts too.
    return !valid_ || display.generation != checkedGeneration_ || PointerMoved(mouse);
}

bool ShownFrame::Differs(const machine::Display& display, const machine::MouseDriver& mouse) {
    if (!valid_ || !SameDisplay(display) || PointerMoved(mouse)) return true;
    if (display.generation == checkedGeneration_) return false;
    const std::span<const uint8_t> now(display.pixels);
    const std::span<const uint8_t> was(*pixels_);
    for (int y = 0; y < machine::Display::kHeight; ++y) {
        // Rows not written since the last comparison are as they were then, as on show.
        if (display.rowGeneration[static_cast<size_t>(y)] <= checkedGeneration_) continue;
        const size_t at = static_cast<size_t>(y) * kRowBytes;
        // Differs it does until it is presented: the generation of the last comparison stays.
        if (std::memcmp(&now[at], &was[at], kRowBytes) != 0) return true;
    }
    // Presented at 10 and found equal at 14, a check at 16 compares just the rows written after
    // 14.
    checkedGeneration_ = display.generation;
    return false;
}

void ShownFrame::Presented(const machine::Display& display, const machine::MouseDriver& mouse) {
    const std::span<const uint8_t> now(display.pixels);
    const std::span<uint8_t> was(*pixels_);
    // Row generations say nothing against another display's copy, so every row is taken.
    if (!valid_ || !SameDisplay(display)) {
        std::memcpy(was.data(), now.data(), was.size());
    } else {
        for (int y = 0; y < machine::Display::kHeight; ++y) {
            if (!RowMayDiffer(display, y)) continue;
            const size_t at = static_cast<size_t>(y) * kRowBytes;
            std::memcpy(&was[at], &now[at], kRowBytes);
        }
    }
    valid_ = true;
    presentedGeneration_ = display.generation;
    checkedGeneration_ = display.generation;
    pointer_ = mouse.PointerVisible();
    pointerX_ = mouse.X();
    pointerY_ = mouse.Y();
}

} // namespace brenix::hosts
