/*
 * Keeps a copy of the last presented pixels and pointer and compares the machine's present state
 * with it, cheapest test first. A host calls Presented after each presentation to renew that copy.
 */
#include "hosts/common/shown_frame.h"

#include <cstring>

namespace brenix::machine {

bool ShownFrame::PointerMoved(const MouseDriver& mouse) const {
    // A pointer hidden both then and now counts as unmoved, wherever the mouse went.
    return mouse.PointerVisible() != pointer_ ||
           (pointer_ && (mouse.X() != pointerX_ || mouse.Y() != pointerY_));
}

bool ShownFrame::MayDiffer(const Display& display, const MouseDriver& mouse) const {
    return !valid_ || display.generation != checkedGeneration_ || PointerMoved(mouse);
}

bool ShownFrame::Differs(const Display& display, const MouseDriver& mouse) {
    if (!valid_ || PointerMoved(mouse)) return true;
    if (display.generation == checkedGeneration_) return false;
    // Noted before the comparison, so an unchanged generation is not compared twice. A true result
    // has to be followed by Presented: asked again at the same generation, this returns false.
    checkedGeneration_ = display.generation;
    return std::memcmp(display.pixels.data(), pixels_->data(), pixels_->size()) != 0;
}

void ShownFrame::Presented(const Display& display, const MouseDriver& mouse) {
    std::memcpy(pixels_->data(), display.pixels.data(), pixels_->size());
    valid_ = true;
    checkedGeneration_ = display.generation;
    pointer_ = mouse.PointerVisible();
    pointerX_ = mouse.X();
    pointerY_ = mouse.Y();
}

} // namespace brenix::machine
