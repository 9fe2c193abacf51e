/*
 * Each operation loads four register variables, runs the routine through MouseCall and takes its
 * results from the same variables. PrepareMouse has to come first, because the calls run whatever
 * bytes BuildMouseCode has put in mouseCode.
 */
#include "mouse/mouse.h"

#include <string>

#include "base/hex.h"
#include "services/services.h"

namespace brenix {
namespace {

// The value of a hexadecimal text, read as far as it holds hexadecimal digits (none gives 0).
int HexValue(const std::string& text) {
    int value = 0;
    for (const char ch : text) {
        const int digit = HexDigit(ch);
        if (digit < 0) break;
        value = value * 16 + digit;
        // Checked after each digit, so value stays far below the limit of int however long the
        // text is.
        if (value > 0xFFFF) RaiseError(RunError::Overflow);
    }
    return value;
}

} // namespace

void BuildMouseCode() {
    for (int i = 1; i <= mouseCodeBytes; ++i) {
        const int value = HexValue(ReadDataItem());
        if (value > 255) RaiseError(RunError::IllegalFunctionCall);
        mouseCode[static_cast<size_t>(i - 1)] = static_cast<char>(value);
    }
    RestoreData();
}

void MouseCall(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
    CallAbsolute(mouseCode, ax, bx, cx, dx);
}

int16_t MouseReset() {
    int16_t ax = 0, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    return ax;
}

void MouseShow() {
    int16_t ax = 1, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
}

void MouseHide() {
    int16_t ax = 2, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
}

void MouseRead(int16_t& left, int16_t& right, int16_t& x, int16_t& y) {
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    // Bit 0 of bx is the left button, bit 1 the right: bx = 2 gives left 0, right -1.
    left = (bx & 1) ? -1 : 0;
    right = (bx & 2) ? -1 : 0;
    x = cx;
    y = dx;
}

void MouseSetRange(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int16_t ax = 7, bx = 0, cx = x1, dx = x2;
    MouseCall(ax, bx, cx, dx);
    // All four are loaded again because the first call wrote the registers back into them.
    ax = 8;
    bx = 0;
    cx = y1;
    dx = y2;
    MouseCall(ax, bx, cx, dx);
}

void PrepareMouse() {
    BuildMouseCode();
    // The driver's 0xFFFF reads as -1 in 16 signed bits; with no driver ax stays 0.
    if (MouseReset() != -1) {
        WriteText("Mouse not found", TextEnding::LineEnd);
        EndProgram();
    }
    SetTextCursor(2, 30);
    MouseShow();
    MouseSetRange(0, 0, 638, 478);
}

} // namespace brenix
