// What a host has on show: the frame as it was last presented, with the pointer drawn over it, and the
// one check whether the machine has moved on since.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "machine/display.h"
#include "machine/mouse_driver.h"

namespace brenix::hosts {

class ShownFrame {
public:
    using Pixels =
        std::array<uint8_t, static_cast<size_t>(machine::Display::kWidth) * machine::Display::kHeight>;

    ShownFrame() : pixels_(std::make_unique<Pixels>()) {}

    // Whether what is on show may differ from what would be presented now, as far as is known without
    // comparing the pixels: nothing shown yet, a write to the display, the pointer shown, hidden or moved.
    bool MayDiffer(const machine::Display& display, const machine::MouseDriver& mouse) const;
    // Whether it does differ. The display's generation moves on with every write, even one that leaves
    // the same pixels (the desktop's status line is rewritten on every poll): past the pointer, only
    // the pixels themselves tell, and only those of the rows written since they were last compared.
    bool Differs(const machine::Display& display, const machine::MouseDriver& mouse);
    // The frame and the pointer as they were just presented: the rows written since the last
    // presentation are copied.
    void Presented(const machine::Display& display, const machine::MouseDriver& mouse);
    // What was on show is gone (a window exposed afresh): the next presentation shows all of it.
    void Forget() { valid_ = false; }
    // Whether row `y` may differ from what is on show: nothing shown yet, or a write into it since
    // the last presentation. A row for which this is false holds what is on show.
    bool RowMayDiffer(const machine::Display& display, int y) const {
        return !valid_ || display.rowGeneration[static_cast<size_t>(y)] > presentedGeneration_;
    }

    bool Valid() const { return valid_; }
    const Pixels& Shown() const { return *pixels_; }
    bool Pointer() const { return pointer_; }
    int PointerX() const { return pointerX_; }
    int PointerY() const { return pointerY_; }

private:
    bool PointerMoved(const machine::MouseDriver& mouse) const;
    // A display whose generation went back is another display (or one begun anew): nothing is known.
    bool SameDisplay(const machine::Display& display) const {
        return display.generation >= presentedGeneration_;
    }

    std::unique_ptr<Pixels> pixels_; // on the heap: a host can live on a stack
    bool valid_ = false;
    bool pointer_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;
    uint64_t presentedGeneration_ = 0; // the display's generation when the frame was presented
    // The display's generation when its pixels were last compared and found to be what is on show.
    uint64_t checkedGeneration_ = 0;
};

} // namespace brenix::hosts
