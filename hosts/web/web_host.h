// The web host: the shell in a browser tab. The graphics mode is a canvas showing the framebuffer with
// the mouse pointer over it; the text mode is a text screen on the page. The program's loops give
// control back to the browser inside key and mouse reads and pauses, so the page stays alive. Once the
// screen has settled, the lines of text on it that changed are handed to the page to be read out.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "hosts/common/clipboard_text.h"
#include "hosts/common/pointer_keys.h"
#include "hosts/common/shown_frame.h"
#include "machine/host.h"

namespace brenix::web {

class WebHost final : public machine::Host {
public:
    WebHost();
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    bool EnterGraphicsMode() override;
    void LeaveGraphicsMode() override;
    machine::HostAnswer WaitForKey() override;
    machine::HostAnswer BeforeMouseRead() override;
    ClockTime ReadClock() override;
    void Sleep(int milliseconds) override;
    void Bell() override;
    void TextOutput(std::string_view cp437) override;
    // A line below the screen.
    void Note(std::string_view text) override;
    // Stores the folder in the browser's database at once, so that a reload or a closed tab keeps it.
    void FilesChanged() override;

    // The page's events, as the browser hands them over between two steps of the program.
    void KeyDown(std::string_view key, std::string_view code, bool ctrl, bool alt);
    // A press (`down`) or release for the pointer keys: Ctrl+Shift with an arrow moves the pointer, with
    // Space holds the left button. False for any other key, which is the program's.
    bool PointerKey(std::string_view key, std::string_view code, bool ctrl, bool shift, bool alt, bool down);
    // The screen lost the keyboard: the button that Space held comes up.
    void KeyboardLeft();
    // The pointer at a place of the screen shown cssWidth x cssHeight CSS pixels large; a place off
    // the screen holds it at the edge.
    void PointerAt(double cssX, double cssY, double cssWidth, double cssHeight);
    // The pointer moved by frame pixels from where it is, held to the screen (the pad, the trackpad).
    void MovePointerBy(int dx, int dy);
    void Button(int button, bool down);
    // The browser's paste: the text typed as keys, as the window types a paste, fed as the program
    // reads them; keys pressed meanwhile come after it.
    void Paste(std::string_view utf8);
    // The screen's text, read from its pixels, for the page's Copy control.
    std::string ScreenText();

private:
    static constexpr int kWidth = machine::Display::kWidth;
    static constexpr int kHeight = machine::Display::kHeight;

    struct ButtonChange {
        int x = 0;
        int y = 0;
        bool left = false;
        bool right = false;
    };

    // Shows the frame when it or the pointer changed since it was last shown.
    void PresentIfChanged();
    // Gives the browser a turn of its own for `milliseconds`.
    void Yield(int milliseconds);
    // Puts the next key of a paste into the empty keyboard; false when there is none to give.
    bool FeedTyping();
    void GiveKey(machine::KeyCode key);
    // Hands the page the lines of text that changed, once the screen has stayed the same a while.
    void SpeakWhenSettled();
    // Lets the page's paste, pointer and Copy reach this host (true), or no longer.
    void AnswerPage(bool on);

    bool graphics_ = false;
    hosts::ShownFrame shown_;
    std::vector<uint32_t> picture_; // the frame as the canvas's RGBA pixels

    // Where the physical pointer is, and the button changes not yet read by the program: each mouse
    // read sees one, so that a press and a release in the same turn of the browser both count.
    int pointerX_ = 320;
    int pointerY_ = 240;
    bool pointerSeen_ = false;
    bool leftDown_ = false;
    bool rightDown_ = false;
    std::deque<ButtonChange> buttons_;
    bool inputSinceRead_ = false;

    hosts::PointerKeys pointerKeys_;

    // What a paste has still to type (it may be a password: wiped as it goes), and the keys behind it.
    hosts::TypingQueue typing_;

    // The text lines last handed to the page, and when the frame on show last changed.
    std::vector<std::string> spoken_;
    double changedAtMs_ = 0;
    bool unspoken_ = false;
};

// Makes `folder` the current folder, kept in the browser's database: what an earlier visit stored is
// read back into it, and the host stores it whenever the program says its files changed. Fails when
// the folder cannot be entered, saying why.
Status UseStoredFolder(const std::string& folder);

} // namespace brenix::web
