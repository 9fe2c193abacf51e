#include "hosts/web/dom_input.h"

#include <emscripten/html5.h>
#include <string_view>

#include "hosts/web/browser_keys.h"
#include "hosts/web/web_host.h"

namespace brenix::web {
namespace {

// Keys the browser keeps for itself (reload, the developer tools, Ctrl+Shift+V, its paste, which
// the page types as keys): the program never sees them. Nor does it see the keyboard's Tab, which the
// page keeps for moving the focus (its key row sends Tab).
bool IsBrowserKey(const EmscriptenKeyboardEvent& event) {
    const std::string_view key = event.key;
    const bool paste = event.ctrlKey && event.shiftKey && !event.altKey && (key == "v" || key == "V");
    return (event.ctrlKey && !event.altKey && (key == "r" || key == "R")) || key == "F12" || paste;
}

bool PointerKeyOf(WebHost& host, const EmscriptenKeyboardEvent& event, bool down) {
    return host.PointerKey(event.key, event.code, event.ctrlKey != 0, event.shiftKey != 0, event.altKey != 0,
                           down);
}

// The page's events reach the host through these; each says whether the browser's own use of the
// event (Backspace going back, F1 opening help, the hidden input taking the text) is to be stopped.
// The screen keeps every key it is given; the phone keyboard's input keeps those that are no PC key
// (its keyboard composing a character), and the page hands over what they typed.
EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* host) {
    if (IsBrowserKey(*event)) return EM_FALSE;
    if (PointerKeyOf(*static_cast<WebHost*>(host), *event, true)) return EM_TRUE;
    static_cast<WebHost*>(host)->KeyDown(event->key, event->code, event->ctrlKey != 0, event->altKey != 0);
    return EM_TRUE;
}

EM_BOOL OnPhoneKeyDown(int, const EmscriptenKeyboardEvent* event, void* host) {
    if (IsBrowserKey(*event)) return EM_FALSE;
    if (PointerKeyOf(*static_cast<WebHost*>(host), *event, true)) return EM_TRUE;
    const PcKeys pressed =
        KeysFromBrowser({event->key, event->code, event->ctrlKey != 0, event->altKey != 0});
    if (pressed.keys.empty() && pressed.unknown == 0) return EM_FALSE;
    static_cast<WebHost*>(host)->KeyDown(event->key, event->code, event->ctrlKey != 0, event->altKey != 0);
    return EM_TRUE;
}

// Only the pointer keys' releases matter (Space letting the button go): the program takes no releases.
EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* event, void* host) {
    return PointerKeyOf(*static_cast<WebHost*>(host), *event, false) ? EM_TRUE : EM_FALSE;
}

// The screen lost the keyboard: Space's release goes elsewhere.
EM_BOOL OnScreenBlur(int, const EmscriptenFocusEvent*, void* host) {
    static_cast<WebHost*>(host)->KeyboardLeft();
    return EM_FALSE;
}

} // namespace

void ListenForInput(WebHost* host) {
    const bool on = host != nullptr;
    emscripten_set_keydown_callback("#screen", host, EM_TRUE, on ? OnKeyDown : nullptr);
    emscripten_set_keydown_callback("#phonekeys", host, EM_TRUE, on ? OnPhoneKeyDown : nullptr);
    emscripten_set_keyup_callback("#screen", host, EM_TRUE, on ? OnKeyUp : nullptr);
    emscripten_set_keyup_callback("#phonekeys", host, EM_TRUE, on ? OnKeyUp : nullptr);
    emscripten_set_blur_callback("#screen", host, EM_TRUE, on ? OnScreenBlur : nullptr);
}

} // namespace brenix::web
