#include "hosts/replay/picture_rows.h"

#include <algorithm>

#include "hosts/common/pointer_arrow.h"

namespace brenix::replay {

RowsThatMayDiffer PictureRows::MayDiffer(const machine::Display& display,
                                         const machine::MouseDriver& mouse) const {
    RowsThatMayDiffer rows;
    // Nothing taken yet, the text screen (drawn from its characters, whose writes mark no rows), a
    // change of mode, or a display whose generation went back (begun anew): any row may differ.
    if (!last_ || display.mode != machine::DisplayMode::Graphics || last_->mode != display.mode ||
        display.generation < last_->generation) {
        rows.set();
        return rows;
    }
    // In the graphics mode the picture is the framebuffer with the arrow drawn over it. Every drawing
    // service marks the rows it writes with a newer generation, so a row left unmarked since the last
    // picture holds the same pixels; it then differs only where the arrow covers it now or covered it
    // then, unless the arrow stayed as it was.
    for (int y = 0; y < machine::Display::kHeight; ++y) {
        if (display.rowGeneration[static_cast<size_t>(y)] > last_->generation)
            rows.set(static_cast<size_t>(y));
    }
    auto arrowRows = [&rows](int top) {
        for (int y = std::max(top, 0); y < std::min(top + hosts::kArrowHeight, machine::Display::kHeight);
             ++y)
            rows.set(static_cast<size_t>(y));
    };
    const bool pointer = mouse.PointerVisible();
    if (pointer != last_->pointer ||
        (pointer && (mouse.X() != last_->pointerX || mouse.Y() != last_->pointerY))) {
        if (last_->pointer) arrowRows(last_->pointerY);
        if (pointer) arrowRows(mouse.Y());
    }
    return rows;
}

void PictureRows::Taken(const machine::Display& display, const machine::MouseDriver& mouse) {
    last_ = Taking{display.mode, display.generation, mouse.PointerVisible(), mouse.X(), mouse.Y()};
}

} // namespace brenix::replay
