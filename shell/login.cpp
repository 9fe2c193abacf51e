#include "accounts/accounts.h"
#include "mouse/mouse.h"
#include "services/services.h"
#include "shell/shell.h"
#include "widgets/widgets.h"

namespace brenix {
namespace {

constexpr int kDeniedPauseMs = 2000;

} // namespace

void LoginScreen() {
    DrawWindow(100, 100, 538, 378, "Welcome to Brenix");
    DrawRaisedButton(150, 350, 300, 370, "Ok", 0);
    DrawRaisedButton(310, 350, 460, 370, "Cancel", 0);
    DrawSunkenBox(150, 170, 490, 250);
    // The name and the password live only here, and are wiped however the procedure is left.
    Secret name;
    Secret password;
    for (;;) {
        SetTextCursor(12, 20);
        name.text = ReadLine("Login Name ", false);
        SetTextCursor(13, 20);
        WriteText("Name Accepted... Type password.", TextEnding::LineEnd);
        SetTextCursor(14, 20);
        password.text = ReadLine("Password ", true);
        // At the first start the first pair becomes the owner's account; where another program made
        // the file meanwhile, that file decides.
        if (IsFirstStart() && EnrolOwner(name.text, password.text)) break;
        if (CheckLogin(name.text, password.text)) break;
        // A refused pair: a pause that makes guessing slow, keys typed meanwhile dropped, and the
        // field cleared for another try.
        WipeSecret(name.text);
        WipeSecret(password.text);
        Pause(kDeniedPauseMs);
        ClearKeyboard();
        DrawSunkenBox(150, 170, 490, 250);
        SetTextCursor(15, 20);
        WriteText("Access denied... Try again.", TextEnding::LineEnd);
    }
    SetTextCursor(15, 20);
    WriteText("Password Accepted... Click ok to continue.", TextEnding::LineEnd);
}

void LoginWait() {
    DrawRaisedButton(150, 350, 300, 370, "Ok", 0);
    DrawRaisedButton(310, 350, 460, 370, "Cancel", 0);
    PrepareMouse();
    for (;;) {
        int16_t left = 0, right = 0, x = 0, y = 0;
        MouseRead(left, right, x, y);
        if (x > 310 && x < 460 && y > 350 && y < 370 && left == -1) {
            MouseHide();
            DrawPressedButton(310, 350, 460, 370, "Cancel", 15);
            EndProgram();
        }
        if (x > 150 && x < 300 && y > 350 && y < 370 && left == -1) break;
    }
    MouseHide();
    DrawPressedButton(150, 350, 300, 370, "Ok", 15);
    DesktopScreen();
}

} // namespace brenix
