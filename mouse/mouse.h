// The mouse layer: the mouse routine built from its data items, the gateway into the mouse driver,
// and the operations on top of it.
#pragma once

#include <cstdint>
#include <string>

namespace brenix {

// The length of the mouse routine, and so of `mouseCode`, in bytes.
constexpr int mouseCodeBytes = 57;

// The program's one global: the bytes of the mouse routine, mouseCodeBytes of them for the whole run
// (spaces until the first build).
extern std::string mouseCode;

// Turns the 57 data items of the mouse code table into the bytes of `mouseCode`, then sets the data
// read position back to the first item.
void BuildMouseCode();
// Runs `mouseCode` with the four driver registers as in/out variables.
void MouseCall(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);

// Returns -1 when a driver answers.
int16_t MouseReset();
void MouseShow();
void MouseHide();
// Buttons are -1 while held, 0 otherwise; the position is in screen pixels.
void MouseRead(int16_t& left, int16_t& right, int16_t& x, int16_t& y);
void MouseSetRange(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// What every screen that waits for clicks does first: build the code, reset the driver ("Mouse not
// found" and the end when none answers), put the text cursor at row 2, column 30, show the pointer and
// hold it to (0, 0)-(638, 478).
void PrepareMouse();

} // namespace brenix
