#include "machine/mouse_driver.h"

#include <algorithm>
#include <climits>

namespace brenix::machine {
namespace {

int Signed(uint16_t value) {
    return static_cast<int16_t>(value);
}

} // namespace

void MouseDriver::Interrupt(MouseRegisters& regs) {
    if (!present) return;
    switch (regs.ax) {
    case 0: // reset: driver present, two buttons; pointer hidden and free over the whole screen
        regs.ax = 0xFFFF;
        regs.bx = 2;
        visibility_ = -1;
        minX_ = 0;
        maxX_ = 639;
        minY_ = 0;
        maxY_ = 479;
        MoveTo(x_, y_);
        break;
    case 1: // show: the counter never rises above 0, so one show undoes one hide
        if (visibility_ < 0) ++visibility_;
        break;
    case 2: // hide
        if (visibility_ > INT_MIN) --visibility_;
        break;
    case 3: // status
        regs.bx = static_cast<uint16_t>((left_ ? 1 : 0) | (right_ ? 2 : 0));
        regs.cx = static_cast<uint16_t>(x_);
        regs.dx = static_cast<uint16_t>(y_);
        break;
    case 7: // horizontal limits
        minX_ = std::min(Signed(regs.cx), Signed(regs.dx));
        maxX_ = std::max(Signed(regs.cx), Signed(regs.dx));
        MoveTo(x_, y_);
        break;
    case 8: // vertical limits
        minY_ = std::min(Signed(regs.cx), Signed(regs.dx));
        maxY_ = std::max(Signed(regs.cx), Signed(regs.dx));
        MoveTo(x_, y_);
        break;
    default: break;
    }
}

void MouseDriver::MoveTo(int x, int y) {
    x_ = std::clamp(x, minX_, maxX_);
    y_ = std::clamp(y, minY_, maxY_);
}

void MouseDriver::SetButtons(bool left, bool right) {
    left_ = left;
    right_ = right;
}

} // namespace brenix::machine
