// Xlib's names clash with the tests' own, so they stay in this file.
#include "gui/window_manager.h"

#include <X11/Xlib.h>

namespace brenix::gui {

// Sends the window the message a window manager sends when its close button is pressed, leaving
// the closing to the program. `window` is the id in decimal digits; std::stoul throws on anything
// that does not start with a number.
bool AskToClose(const std::string& display, const std::string& window) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // True means only that the event was sent, not that the window has closed.
    const bool sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event) != 0;
    XSync(connection, False);
    XCloseDisplay(connection);
    return sent;
}

} // namespace brenix::gui
