/*
 * Prepares the mouse code string and the 640x480 screen, then paints, opens the font and runs the
 * login; LoginWait never returns.
 */
#include "fonttext/font_text.h"
#include "services/services.h"
#include "shell/shell.h"

namespace brenix {

void StartUp() {
    mouseCode = std::string(mouseCodeBytes, ' ');
    ClearScreen();
    SetScreenMode(kScreenMode640x480);
    BootScreen();
}

void BootScreen() {
    DrawLine(0, 0, 640, 480, kDarkGrey, kSolid, DrawMode::FilledBox);
    OpenFontFile("system2.qbf", fontFileNumber);
    LoginScreen();
    LoginWait();
}

} // namespace brenix
