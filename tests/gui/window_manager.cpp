// Xlib's names clash with the tests' own, so they stay in this file.
#include "gui/window_manager.h"

#include <poll.h>

#include <X11/Xlib.h>
#include <atomic>
#include <thread>

namespace brenix::gui {

// Works over a connection of its own, opened and closed within the call. `window` is the id in
// decimal digits: std::stoul reads base 10, so "0x1a" would give 0.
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
    // With an empty event mask the server delivers the event to the client that created the
    // window. A nonzero result says the event was put on the wire, not that the program acted on
    // it.
    const bool sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event) != 0;
    XSync(connection, False);
    XCloseDisplay(connection);
    return sent;
}

// Once `answers` runs, only that thread uses `connection` until it is joined. `holds` is set
// before the thread starts and then stays fixed; `stop` and `refused` cross threads, hence atomic.
struct RefusingClipboardOwner::Parts {
    Display* connection = nullptr;
    Window window = 0;
    bool holds = false;
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread answers;
};

RefusingClipboardOwner::RefusingClipboardOwner(const std::string& display)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.connection = XOpenDisplay(display.c_str());
    if (p.connection == nullptr) return;
    p.window = XCreateSimpleWindow(p.connection, DefaultRootWindow(p.connection), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(p.connection, "CLIPBOARD", False);
    XSetSelectionOwner(p.connection, clipboard, p.window, CurrentTime);
    // XSetSelectionOwner reports no outcome, so the server is asked who owns the clipboard now.
    p.holds = XGetSelectionOwner(p.connection, clipboard) == p.window;
    p.answers = std::thread([&p] {
        while (!p.stop) {
            // Empties Xlib's own queue before polling: events already read from the socket would
            // not wake poll.
            while (XPending(p.connection) > 0) {
                XEvent event;
                XNextEvent(p.connection, &event);
                if (event.type != SelectionRequest) continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent answer{};
                answer.xselection.type = SelectionNotify;
                answer.xselection.requestor = request.requestor;
                answer.xselection.selection = request.selection;
                answer.xselection.target = request.target;
                answer.xselection.property = None; // refused
                answer.xselection.time = request.time;
                XSendEvent(p.connection, request.requestor, False, NoEventMask, &answer);
                // Sent before it is counted, so a refusal seen in the count has already left for
                // the server.
                XFlush(p.connection);
                ++p.refused;
            }
            // Woken by the server, or soon enough to see that it is to stop.
            pollfd server{ConnectionNumber(p.connection), POLLIN, 0};
            ::poll(&server, 1, 20);
        }
    });
}

RefusingClipboardOwner::~RefusingClipboardOwner() {
    Parts& p = *parts_;
    // The order matters: stop, join, then close, as the thread uses the connection until it ends.
    // A waiting poll delays this by about 20 ms at most.
    p.stop = true;
    if (p.answers.joinable()) p.answers.join();
    if (p.connection != nullptr) XCloseDisplay(p.connection);
}

// The answer found at construction; a later loss of the clipboard does not change it.
bool RefusingClipboardOwner::Holds() const {
    return parts_->holds;
}

int RefusingClipboardOwner::Refused() const {
    return parts_->refused;
}

} // namespace brenix::gui
