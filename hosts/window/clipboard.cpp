// Pasted text becomes keys, fed to the program as it reads them; the screen's text goes onto the
// clipboard. Both keep to the window: the program never sees the shortcuts.
#include "hosts/window/clipboard.h"

#include <SDL.h>

#include <cstring>
#include <iostream>

#include "base/cp437.h"
#include "base/line_typing.h"
#include "hosts/window/key_map.h"
#include "hosts/window/window_host.h"
#include "hosts/window/x_selection.h"
#include "machine/screen_text.h"

namespace brenix::window {
namespace {

namespace keys = machine::keys;

// What a clipboard hands over, taken into a secret (it may be a password), the library's copy wiped
// before it is given back.
SecretString TakeClipboardText(char* text) {
    if (text == nullptr) return {};
    const size_t length = std::strlen(text);
    SecretString taken(std::string_view(text, length));
    WipeBytes(text, length);
    SDL_free(text);
    return taken;
}

} // namespace

void WindowHost::Paste(bool primarySelection) {
    const XSelection which = primarySelection ? XSelection::Primary : XSelection::Clipboard;
    // On X the selection is read with Xlib: the video library reads none of 1 MiB or more. What the
    // window holds itself, and a window elsewhere, is the video library's to read.
    XSelectionText read =
        ReadXSelection(window_, which, primarySelection ? 0 : static_cast<unsigned long>(clipboardOwner_));
    if (read.outcome == XSelectionText::Outcome::Failed) {
        Bell();
        ShowNote("Brenix: " + read.why);
        return;
    }
    SecretString text =
        read.outcome == XSelectionText::Outcome::Read
            ? std::move(read.text)
            : TakeClipboardText(primarySelection ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText());
    if (text.empty()) {
        Bell();
        ShowNote(std::string("Brenix: nothing to paste: ") +
                 (primarySelection ? "the selection holds no text" : "the clipboard holds no text"));
        return;
    }
    const PastedKeys pasted = KeysFromPaste(text);
    typing_.Add(pasted);
    for (int i = 0; i < pasted.unknown; ++i)
        Bell();
    if (pasted.cut) {
        Bell();
        ShowNote("Brenix: pasted text cut to " + std::to_string(kMaxLineLength) + " characters a line");
    }
}

void WindowHost::CopyScreenText() {
    const std::string text = ScreenTextToCopy(GetMachine().display);
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        const std::string why = std::string("cannot copy the screen's text: ") + SDL_GetError();
        std::cerr << "brenix: " << why << '\n';
        ShowNote("Brenix: " + why);
        return;
    }
    // The window that holds the clipboard now is the window's own: a paste of it asks no other program.
    clipboardOwner_ = XSelectionOwner(window_, XSelection::Clipboard);
    ShowNote("Brenix: the screen's text copied");
}

void WindowHost::GiveKey(machine::KeyCode key) {
    typing_.Give(key, GetMachine().keyboard);
}

bool WindowHost::FeedTyping() {
    return typing_.Feed(GetMachine().keyboard);
}

} // namespace brenix::window
