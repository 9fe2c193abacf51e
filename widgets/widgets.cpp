/*
 * Paints windows, buttons and panels straight to the screen as filled boxes, edge lines and text,
 * keeping no record of them. Later calls paint over earlier ones, so the order inside each painter
 * decides which colour a shared pixel ends up with. The buttons, the panel and the sunken box
 * differ only in the colours they give DrawBevel and in whether a label follows.
 */
#include "widgets/widgets.h"

#include "fonttext/font_text.h"
#include "services/int16.h"
#include "services/services.h"

namespace brenix {
namespace {

// The three bevelled painters share one shape: a fill, the left and top edges, then the bottom and
// right edges (drawn last, so that they own the bottom-left and top-right corners), then the label.
void DrawBevel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int fill, int topLeft, int bottomRight) {
    DrawLine(x1, y1, x2, y2, fill, kSolid, DrawMode::FilledBox);
    DrawLine(x1, y1, x1, y2, topLeft, kSolid, DrawMode::Line);
    DrawLine(x1, y1, x2, y1, topLeft, kSolid, DrawMode::Line);
    DrawLine(x1, y2, x2, y2, bottomRight, kSolid, DrawMode::Line);
    DrawLine(x2, y1, x2, y2, bottomRight, kSolid, DrawMode::Line);
}

// Brings the sum back to int16_t, since plain v + d would be an int.
int16_t Offset(int16_t v, int d) {
    return Add16(v, d);
}

} // namespace

void DrawWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view title) {
    DrawLine(x1, y1, x2, y2, kBlack, kSolid, DrawMode::Box);
    // The face lies one pixel inside the black outline: a window from 0,0 to 99,59 is grey from
    // 1,1 to 98,58, with its title bar from 5,5 to 94,20.
    DrawLine(Offset(x1, 1), Offset(y1, 1), Offset(x2, -1), Offset(y2, -1), kLightGrey, kSolid,
             DrawMode::FilledBox);
    DrawLine(Offset(x1, 1), Offset(y1, 1), Offset(x2, -1), Offset(y1, 1), kWhite, kSolid, DrawMode::Line);
    DrawLine(Offset(x1, 1), Offset(y1, 1), Offset(x1, 1), Offset(y2, -1), kWhite, kSolid, DrawMode::Line);
    DrawLine(Offset(x1, 5), Offset(y1, 5), Offset(x2, -5), Offset(y1, 20), kBlue, kSolid,
             DrawMode::FilledBox);
    DrawFontText(title, Offset(x1, 10), Offset(y1, 3), kWhite, fontFileNumber);
}

void DrawRaisedButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view label,
                      int textColour) {
    DrawBevel(x1, y1, x2, y2, kLightGrey, kWhite, kBlack);
    DrawFontText(label, Offset(x1, 10), Offset(y1, 3), textColour, fontFileNumber);
}

void DrawPressedButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view label,
                       int textColour) {
    // The edge colours are the raised button's swapped, which makes it look pushed in; the label
    // keeps the same offset, so it does not move between the two states.
    DrawBevel(x1, y1, x2, y2, kDarkGrey, kBlack, kWhite);
    DrawFontText(label, Offset(x1, 10), Offset(y1, 3), textColour, fontFileNumber);
}

void DrawInsetPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::string_view label, int textColour) {
    DrawBevel(x1, y1, x2, y2, kLightGrey, kBlack, kWhite);
    DrawFontText(label, Offset(x1, 10), Offset(y1, 3), textColour, fontFileNumber);
}

void DrawSunkenBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    DrawBevel(x1, y1, x2, y2, kBlack, kDarkGrey, kWhite);
}

} // namespace brenix
