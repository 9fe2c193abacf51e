// The graphics screen: clearing, the screen mode and line drawing.
#include <algorithm>
#include <cstdlib>

#include "services/run_time.h"

namespace brenix {
namespace {

constexpr int kMaxX = machine::Display::kWidth - 1;
constexpr int kMaxY = machine::Display::kHeight - 1;

// Draws pixels along a line, consulting the style for each one in turn. `k` counts the pixels of the
// whole call, so the pattern runs on from one box edge to the next; pixels cut off by the screen's
// edge still use up their bit, so that the visible part shows the same pattern.
class Pen {
public:
    Pen(machine::Display& display, uint8_t colour, LineStyle style)
        : display_(display), colour_(colour), style_(static_cast<uint16_t>(style)) {}

    void Plot(int x, int y) {
        const bool on = (style_ >> (15 - (k_ & 15))) & 1u;
        ++k_;
        if (on && x >= 0 && x <= kMaxX && y >= 0 && y <= kMaxY) display_.At(x, y) = colour_;
    }

    void Line(int x1, int y1, int x2, int y2) {
        if (style_ == 0xFFFF && (x1 == x2 || y1 == y2)) {
            SolidStraightLine(x1, y1, x2, y2);
            return;
        }
        if (x1 == x2) {
            // Vertical: from the first point towards the second.
            if (x1 < 0 || x1 > kMaxX) {
                k_ += static_cast<unsigned>(std::abs(y2 - y1) + 1);
                return;
            }
            const int step = y2 >= y1 ? 1 : -1;
            for (int y = y1;; y += step) {
                Plot(x1, y);
                if (y == y2) break;
            }
            return;
        }
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int dx = x2 - x1;
        const int dy = std::abs(y2 - y1);
        const int stepY = y2 >= y1 ? 1 : -1;
        if (dy <= dx) {
            int error = dx / 2;
            int y = y1;
            for (int x = x1; x <= x2; ++x) {
                Plot(x, y);
                error -= dy;
                if (error < 0) {
                    y += stepY;
                    error += dx;
                }
            }
        } else {
            int error = dy / 2;
            int x = x1;
            for (int y = y1;; y += stepY) {
                Plot(x, y);
                if (y == y2) break;
                error -= dx;
                if (error < 0) {
                    ++x;
                    error += dy;
                }
            }
        }
    }

private:
    // A solid horizontal or vertical line: every pixel set, so it is filled as a run; the style's
    // count moves on by the line's length all the same.
    void SolidStraightLine(int x1, int y1, int x2, int y2) {
        const int length = std::abs(x2 - x1) + std::abs(y2 - y1) + 1;
        k_ += static_cast<unsigned>(length);
        if (y1 == y2) {
            if (y1 < 0 || y1 > kMaxY) return;
            const int from = std::max(std::min(x1, x2), 0), to = std::min(std::max(x1, x2), kMaxX);
            if (from <= to) std::fill_n(&display_.At(from, y1), to - from + 1, colour_);
            return;
        }
        if (x1 < 0 || x1 > kMaxX) return;
        const int from = std::max(std::min(y1, y2), 0), to = std::min(std::max(y1, y2), kMaxY);
        for (int y = from; y <= to; ++y)
            display_.At(x1, y) = colour_;
    }

    machine::Display& display_;
    uint8_t colour_;
    uint16_t style_;
    unsigned k_ = 0;
};

void FillBox(machine::Display& display, int x1, int y1, int x2, int y2, uint8_t colour) {
    // The corners are moved onto the screen.
    x1 = std::clamp(x1, 0, kMaxX);
    x2 = std::clamp(x2, 0, kMaxX);
    y1 = std::clamp(y1, 0, kMaxY);
    y2 = std::clamp(y2, 0, kMaxY);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y) {
        std::fill_n(&display.At(x1, y), x2 - x1 + 1, colour);
    }
}

} // namespace

void ClearScreen(CallSite) {
    RunContext& context = Context();
    machine::Display& display = context.machine.display;
    if (display.mode == machine::DisplayMode::Graphics) {
        display.ClearPixels(0);
    } else {
        display.ClearText();
    }
    context.cursorRow = 1;
    context.cursorColumn = 1;
}

void SetScreenMode(int mode, CallSite site) {
    RunContext& context = Context();
    if (mode != kScreenMode640x480 || !context.host.EnterGraphicsMode()) {
        RaiseError(RunError::IllegalFunctionCall, site);
    }
    machine::Display& display = context.machine.display;
    display.mode = machine::DisplayMode::Graphics;
    display.ClearPixels(0);
    context.cursorRow = 1;
    context.cursorColumn = 1;
    context.keyLineShown = false;
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour, LineStyle style, DrawMode mode,
              CallSite site) {
    RunContext& context = Context();
    machine::Display& display = context.machine.display;
    if (display.mode != machine::DisplayMode::Graphics || colour < 0 || colour > 15) {
        RaiseError(RunError::IllegalFunctionCall, site);
    }
    const auto c = static_cast<uint8_t>(colour);
    switch (mode) {
    case DrawMode::Line: {
        Pen(display, c, style).Line(x1, y1, x2, y2);
        break;
    }
    case DrawMode::Box: {
        Pen pen(display, c, style);
        pen.Line(x1, y2, x2, y2);
        pen.Line(x1, y1, x2, y1);
        pen.Line(x2, y1, x2, y2);
        pen.Line(x1, y1, x1, y2);
        break;
    }
    case DrawMode::FilledBox: FillBox(display, x1, y1, x2, y2, c); break;
    }
    // The rows the drawing may have written: a filled box's corners are moved onto the screen first.
    const int top =
        mode == DrawMode::FilledBox ? std::clamp<int>(std::min(y1, y2), 0, kMaxY) : std::min(y1, y2);
    const int bottom =
        mode == DrawMode::FilledBox ? std::clamp<int>(std::max(y1, y2), 0, kMaxY) : std::max(y1, y2);
    display.PixelsChanged(top, bottom);
}

} // namespace brenix
