// The mouse driver behind interrupt 0x33: services 0 (reset), 1 (show), 2 (hide), 3 (status), 7 and 8
// (horizontal and vertical limits). The host moves the pointer and sets the buttons; the program sees
// them only through the services. The pointer is never drawn into the framebuffer: a host draws it
// over the frame while it is visible.
#pragma once

#include <cstdint>

namespace brenix::machine {

struct MouseRegisters {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
};

class MouseDriver {
public:
    // False: no driver is installed, and interrupt 0x33 changes nothing.
    bool present = true;

    // Carries out one interrupt 0x33 call. Services it does not know leave the registers as they are.
    void Interrupt(MouseRegisters& regs);

    // The host's side: where the physical pointer went (held to the limits) and which buttons are down.
    void MoveTo(int x, int y);
    void SetButtons(bool left, bool right);

    int X() const { return x_; }
    int Y() const { return y_; }
    bool Left() const { return left_; }
    bool Right() const { return right_; }
    // The pointer shows while the visibility counter is 0.
    bool PointerVisible() const { return visibility_ == 0; }
    int Visibility() const { return visibility_; }
    int MinX() const { return minX_; }
    int MaxX() const { return maxX_; }
    int MinY() const { return minY_; }
    int MaxY() const { return maxY_; }

private:
    int x_ = 320;
    int y_ = 240;
    bool left_ = false;
    bool right_ = false;
    int visibility_ = -1;
    int minX_ = 0;
    int maxX_ = 639;
    int minY_ = 0;
    int maxY_ = 479;
};

} // namespace brenix::machine
