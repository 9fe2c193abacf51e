#include <algorithm>
#include <string>
#include <string_view>

#include "accounts/account_file.h"
#include "accounts/accounts.h"
#include "base/secret.h"
#include "mouse/mouse.h"
#include "services/services.h"
#include "shell/shell.h"
#include "widgets/widgets.h"

namespace brenix {
namespace {

constexpr int kDeniedPauseMs = 2000;

// The entry field's text cells: rows 12 to 15, columns 20 to 61, the cells wholly inside the sunken box.
constexpr int kFieldColumn = 20;
constexpr size_t kFieldWidth = 42;

// The second password's prompt; the line editor adds "? ".
constexpr std::string_view kAgainPrompt = "Password again ";
constexpr std::string_view kTypeTwice = "Type the password twice to confirm it.";
constexpr std::string_view kPasswordsDiffer = "The passwords differ. Nothing was stored.";
constexpr std::string_view kUnusablePair = "No account can have that name or password.";
constexpr std::string_view kAccountsBusy = "Accounts being changed. Nothing stored.";
constexpr std::string_view kOwnerExists = "An owner's account exists now. Log in.";
constexpr std::string_view kAccessDenied = "Access denied... Try again.";

// The login window's steps before any text: window, buttons and the entry field.
void DrawLoginWindow() {
    DrawWindow(100, 100, 538, 378, "Welcome to Brenix");
    DrawRaisedButton(150, 350, 300, 370, "Ok", kBlack);
    DrawRaisedButton(310, 350, 460, 370, "Cancel", kBlack);
    DrawSunkenBox(150, 170, 490, 250);
}

// The whole login screen again, as the boot screen and the login window first drew it: no cell of
// what was typed is left anywhere, even where a long name ran on past the window.
void RedrawLoginScreen() {
    DrawLine(0, 0, 640, 480, kDarkGrey, kSolid, DrawMode::FilledBox);
    DrawLoginWindow();
}

// One row of the entry field, padded with blanks to the field's width so that no longer text written
// there before is left standing.
void WriteFieldRow(int16_t row, std::string_view text) {
    std::string padded(text);
    padded.resize(kFieldWidth, ' ');
    SetTextCursor(row, kFieldColumn);
    WriteText(padded, TextEnding::None);
}

// Blanks over `cells` cells from (row, column) on, running on at the start of the next rows as a typed
// line does: what a line and its prompt took, gone.
void ClearTypedLine(int16_t row, int16_t column, size_t cells) {
    while (cells > 0) {
        const size_t run = std::min(cells, static_cast<size_t>(81 - column));
        SetTextCursor(row, column);
        WriteText(std::string(run, ' '), TextEnding::None);
        cells -= run;
        ++row;
        column = 1;
    }
}

// Before the name is typed at the first start: what the pair will become, and `notice` below it.
void ExplainFirstStart(std::string_view notice) {
    WriteFieldRow(13, "First start: the name and password typed");
    WriteFieldRow(14, "now become the owner's account.");
    WriteFieldRow(15, notice);
}

} // namespace

void LoginScreen() {
    DrawLoginWindow();
    // The name and the passwords live only here, in strings that wipe themselves however the procedure
    // is left.
    SecretString name;
    SecretString password;
    SecretString again;
    // What row 15 says as the next try begins, and the words of a failed write it may hold.
    std::string_view notice;
    std::string notWritten;
    // Damaged lines are said once, as the login first looks at the file.
    NoteDamagedAccounts();
    for (;;) {
        // No account file yet: the pair typed now becomes the owner's account, once the password has
        // been typed the same twice.
        const bool firstStart = IsFirstStart();
        if (firstStart) {
            ExplainFirstStart(notice.empty() ? kTypeTwice : notice);
        } else if (!notice.empty()) {
            WriteFieldRow(15, notice);
        }
        notice = {};
        SetTextCursor(12, 20);
        name = ReadLine("Login Name ", false);
        if (firstStart) {
            WriteFieldRow(13, "Name Accepted... Type password.");
            WriteFieldRow(14, "");
            WriteFieldRow(15, "");
        } else {
            SetTextCursor(13, 20);
            WriteText("Name Accepted... Type password.", TextEnding::LineEnd);
        }
        SetTextCursor(14, 20);
        password = ReadLine("Password ", true);
        if (firstStart) {
            WriteFieldRow(15, "");
            SetTextCursor(15, 20);
            again = ReadLine(kAgainPrompt, true);
            // The stand-ins of a long password run past the message that comes next on this row.
            ClearTypedLine(15, kFieldColumn, kAgainPrompt.size() + 2 + again.size());
            const bool same = again == password;
            again.Wipe();
            // Why nothing was stored, where the pair was not; empty where another program made the
            // account file meanwhile: that file decides.
            std::string_view unstored;
            if (!same) {
                unstored = kPasswordsDiffer;
            } else if (!IsAccountName(name) || password.empty()) {
                unstored = kUnusablePair;
            } else {
                std::string failure;
                const Enrolment enrolment = EnrolFirstOwner(name, password, failure);
                if (enrolment == Enrolment::Stored) break;
                if (enrolment == Enrolment::ChangeUnderWay) unstored = kAccountsBusy;
                if (enrolment == Enrolment::NotWritten) {
                    notWritten = NothingStoredNotice(failure, kFieldWidth);
                    unstored = notWritten;
                }
            }
            if (!unstored.empty()) {
                notice = unstored;
                name.Wipe();
                password.Wipe();
                RedrawLoginScreen();
                continue;
            }
        }
        if (CheckLogin(name, password)) break;
        // A refused pair: a pause that makes guessing slow, keys typed meanwhile dropped, and the
        // screen drawn afresh for another try. A pair typed for a first start that another start has
        // just ended is no wrong guess: the account it made is there to log in to.
        name.Wipe();
        password.Wipe();
        Pause(kDeniedPauseMs);
        ClearKeyboard();
        RedrawLoginScreen();
        notice = firstStart ? kOwnerExists : kAccessDenied;
    }
    SetTextCursor(15, 20);
    WriteText("Password Accepted... Click ok to continue.", TextEnding::LineEnd);
}

void LoginWait() {
    DrawRaisedButton(150, 350, 300, 370, "Ok", kBlack);
    DrawRaisedButton(310, 350, 460, 370, "Cancel", kBlack);
    PrepareMouse();
    for (;;) {
        int16_t left = 0, right = 0, x = 0, y = 0;
        MouseRead(left, right, x, y);
        if (x > 310 && x < 460 && y > 350 && y < 370 && left == -1) {
            MouseHide();
            DrawPressedButton(310, 350, 460, 370, "Cancel", kWhite);
            EndProgram();
        }
        if (x > 150 && x < 300 && y > 350 && y < 370 && left == -1) break;
    }
    MouseHide();
    DrawPressedButton(150, 350, 300, 370, "Ok", kWhite);
    DesktopScreen();
}

} // namespace brenix
