// brenix: the shell as a user runs it, in a desktop window, in the user's Brenix folder (made, checked
// and given the shipped font first), or with --here in the current directory.
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/run/brenix_folder.h"
#include "base/command_line.h"
#include "base/process_setup.h"
#include "base/version.h"
#include "hosts/window/start_failure.h"
#include "hosts/window/window_host.h"
#include "shell/shell.h"

namespace {

// Returned when the Brenix folder cannot be entered, before a host exists.
constexpr int kExitCannotStart = 1;
constexpr int kExitBadUsage = 2;

// Printed as it stands: the text begins right after the opening parenthesis, so that no blank line
// comes first. The statuses 1 and 2 at its end are kExitCannotStart and kExitBadUsage; text and
// constants must change together.
constexpr std::string_view kHelp = R"(Usage: brenix [--here]

Runs the Brenix shell in a window, in your Brenix folder: $XDG_DATA_HOME/brenix, or
~/.local/share/brenix where XDG_DATA_HOME is not set. Your accounts are kept there, in
accounts.dat, and its label font in system2.qbf. The folder is made, readable by you alone,
when it does not exist; a folder that is there is used only when it is yours, no link, and
no one else can write in it. When it has no system2.qbf, or one that cannot be read as a
label font (the damaged one is kept as system2.qbf.damaged), the shipped font is put there.
To set a forgotten password: cd ~/.local/share/brenix && brenix-passwd NAME

Options:
  --here      run in the current directory instead, with the system2.qbf and accounts.dat
              there (an empty system2.qbf is made where there is none: the labels are
              blank), as brenix-record records and brenix-replay replays
  --help      show this help and exit
  --version   show the version and exit

Alt+Enter switches full screen on and off; closing the window, Ctrl+C in the terminal or
SIGTERM ends it. When it cannot start, it says why on standard error, and, where standard
error is no terminal (a start from the menu), in a message box too.

The window keeps these keys for itself; the program never sees them:
  PrintScreen, Ctrl+Shift+S
      write the window's picture, pointer included, to a new
      brenix-YYYYMMDD-HHMMSS.png (-2, -3 ... added where the name is taken) in
      your pictures folder: the one xdg-user-dir names, else ~/Pictures, else
      the current directory. The title shows its path for a few seconds.
      Ctrl+Shift+S is for desktops that take PrintScreen for their own
      screenshot tool, and leaves the PC's keys to the program: Ctrl+S
      stays on Ctrl+S, and F12 is the program's.
  Ctrl+Shift+V, the middle mouse button
      type the clipboard's text (the middle button: the selection) as keys,
      a line end as Enter, into whatever reads the keyboard, a password
      line too. A line longer than the 255 characters a line holds is cut.
  Ctrl+Shift+C
      copy the screen's text onto the clipboard.
  Ctrl+Shift+Left, Right, Up, Down (the pointer keys)
      move the pointer 8 pixels (a key held down repeats), up to the edge of
      the range the program gives the mouse (near it, half the way there), so
      that Ok, Cancel, GO! and refresh can be pressed without a mouse.
  Ctrl+Shift+Space
      hold the pointer's left button down while Space is held: a press and
      release is a click. With keys alone: hold Ctrl+Shift+Left and Down until
      the pointer stops in the bottom left corner; Ok is 15 Up and 25 Right
      from there, GO! 1 Up and 2 Right.

Exit status: 0 on every end of the shell, its error reports included; 1 when the Brenix
folder or its font cannot be set up; 2 for arguments it does not take.
)";

} // namespace

// Settles the arguments first, then the folder, and only then makes the host and runs the shell.
// Each earlier end returns its own status: 0 for help and version, 2 for wrong arguments, 1 for a
// folder that fails.
int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    // brenix takes one argument at most: the first that is not --here, --help or --version, or else
    // the second, is the wrong one.
    constexpr brenix::OptionSpec kOptions[] = {{"--here", false, 0}};
    // With --here as the one entry in kOptions, Kind::Option can mean nothing else below, so main
    // sets here without looking at the name. A second option would need that check.
    const brenix::CommandLineRules rules{
        .options = kOptions, .valueAfterEquals = false, .endOfOptions = false};
    const std::span<char* const> arguments = brenix::ArgumentsOf(argc, argv);
    const std::vector<brenix::Argument> read = brenix::ReadCommandLine(arguments, rules);
    bool here = false;
    // Without arguments there is no front() to look at, and here stays false: the plain start in
    // the user's folder.
    if (!read.empty()) {
        using Kind = brenix::Argument::Kind;
        const brenix::Argument& first = read.front();
        const bool known =
            first.kind == Kind::Option || first.kind == Kind::Help || first.kind == Kind::Version;
        // The count is of the words as given, so a valid first word does not excuse a second:
        // "brenix --here --help" is refused and shows no help.
        if (!known || arguments.size() > 1) {
            // arguments[1] is read only when the first word is known, and then the condition above
            // has proved that a second one exists. For "brenix foo --help" the message names foo,
            // for "brenix --here --help" it names --help.
            const std::string_view wrong = known ? std::string_view(arguments[1]) : first.text;
            std::cerr << "brenix: takes no arguments but --here, --help or --version, not '" << wrong
                      << "'\nTry 'brenix --help'.\n";
            return kExitBadUsage;
        }
        // Version and help return before the folder is touched, so asking for them makes no folder
        // and no font file.
        if (first.kind == Kind::Version) {
            std::cout << brenix::VersionLine("brenix");
            return 0;
        }
        if (first.kind == Kind::Help) {
            std::cout << kHelp;
            return 0;
        }
        here = true;
    }
    // The accounts are looked up in the current directory, so the folder has to be entered before
    // RunProgram. With --here this step is left out and the directory of the start stays in force.
    if (!here) {
        std::vector<std::string> notes;
        const brenix::Result<std::string> folder = brenix::run::EnterBrenixFolder(notes);
        // The notes are printed before the result is looked at, so that they reach the user even
        // when entering the folder failed.
        for (const std::string& note : notes)
            std::cerr << "brenix: " << note << '\n';
        if (!folder) {
            brenix::window::ShowStartFailure(folder.error().message);
            return kExitCannotStart;
        }
    }
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<brenix::window::WindowHost>();
    // The shell's own result becomes the exit status; the host lives until main returns, so it
    // outlasts the whole run.
    return brenix::RunProgram(*host);
}
