/*
 * Paints the desktop and then polls the mouse in an endless loop, where a press on the small
 * button at the lower right leads to a full repaint and a press on GO! ends the program.
 */
#include "mouse/mouse.h"
#include "services/services.h"
#include "shell/shell.h"
#include "widgets/widgets.h"

namespace brenix {

void PaintDesktop() {
    MouseHide();
    DrawLine(0, 0, 640, 480, kDarkGrey, kSolid, DrawMode::FilledBox);
    DrawRaisedButton(0, 450, 639, 479, "", kBlack);
    DrawInsetPanel(570, 452, 630, 477, TimeOfDay(), kBlack);
    DrawRaisedButton(10, 452, 70, 477, "GO!", kBlack);
    DrawRaisedButton(632, 452, 638, 477, "", kBlack);
}

void PollDesktop(int16_t& left, int16_t& x, int16_t& y) {
    int16_t right = 0;
    MouseRead(left, right, x, y);
    SetTextCursor(1, 1);
    WriteText("MOUSE STATUS=", TextEnding::None);
    WriteNumber(x, TextEnding::NextZone);
    WriteNumber(y, TextEnding::LineEnd);
}

void DesktopScreen() {
    for (;;) {
        PaintDesktop();
        PrepareMouse();
        // Poll without pause; only a repaint brings the clock up to date.
        for (;;) {
            int16_t left = 0, x = 0, y = 0;
            PollDesktop(left, x, y);
            // The bounds are strict, so x from 633 to 637 and y from 453 to 476 hit the button;
            // left is -1 while pressed.
            if (x > 632 && y > 452 && x < 638 && y < 477 && left == -1) break;
            if (x > 10 && y > 457 && x < 70 && y < 477 && left == -1) EndProgram();
        }
    }
}

} // namespace brenix
