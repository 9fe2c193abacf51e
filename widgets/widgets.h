// The painters of every shape the shell shows. Each is a fixed sequence of lines and boxes, then its
// label; a widget is nothing but the pixels it leaves.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenix {

void DrawWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view title);
void DrawRaisedButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view label, int textColour);
void DrawPressedButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view label,
                       int textColour);
void DrawInsetPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view label, int textColour);
void DrawSunkenBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

} // namespace brenix
