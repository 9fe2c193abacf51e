#include "hosts/window/x_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brenix::window {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

int OnXError(Display* display, XErrorEvent* error) {
    char what[256] = "";
    char request[128] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    const std::string number = std::to_string(error->request_code);
    // Looks the request's name up by its number, which also serves as the text when the database
    // has no entry.
    XGetErrorDatabaseText(display, "XRequest", number.c_str(), number.c_str(), request, sizeof request);
    std::fprintf(stderr, "brenix: the X server refused a request: %s (request %s, resource 0x%lx)\n", what,
                 request, error->resourceid);
    return 0;
}

// Errors of the questions below are answers (a window manager gone leaves its window's name behind).
bool quietError = false;
int OnQuietXError(Display*, XErrorEvent*) {
    quietError = true;
    return 0;
}

// The atoms or the window a property of `window` holds, at most `most` of them; nothing where it has
// none of `type` (or the window is gone).
std::optional<std::vector<unsigned long>> PropertyValues(Display* display, Window window, Atom property,
                                                         Atom type, long most) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    quietError = false;
    const int status = XGetWindowProperty(display, window, property, 0, most, False, type, &actualType,
                                          &format, &count, &after, &data);
    XSync(display, False);
    std::optional<std::vector<unsigned long>> values;
    if (status == Success && !quietError && actualType == type && format == 32 && data != nullptr) {
        // Xlib hands 32-bit items as longs.
        const std::span<const unsigned long> items(reinterpret_cast<const unsigned long*>(data), count);
        values.emplace(items.begin(), items.end());
    }
    if (data != nullptr) XFree(data);
    return values;
}

} // namespace

XWindowHandles XHandlesOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

void ReportXErrors() {
    XSetErrorHandler(OnXError);
}

bool WindowManagerDoesFullScreen(SDL_Window* window) {
    const XWindowHandles handles = XHandlesOf(window);
    Display* display = handles.display;
    if (display == nullptr) return true;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, handles.window, &attributes) == 0) return true;
    const Window root = attributes.root;
    XSync(display, False);
    const auto previous = XSetErrorHandler(OnQuietXError);
    // A window manager of the desktop conventions names a window of its own on the root, and that
    // window names itself: a name left by one that has gone names nothing, or another window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool running = false;
    if (const auto named = PropertyValues(display, root, check, XA_WINDOW, 1); named && named->size() == 1) {
        const auto self = PropertyValues(display, static_cast<Window>(named->front()), check, XA_WINDOW, 1);
        running = self && self->size() == 1 && self->front() == named->front();
    }
    bool fullScreen = false;
    if (running) {
        const Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        const auto supported =
            PropertyValues(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 4096);
        if (supported) {
            for (const unsigned long atom : *supported)
                fullScreen = fullScreen || atom == wanted;
        }
    }
    XSetErrorHandler(previous);
    return fullScreen;
}

int EventConnection(SDL_Window* window) {
    Display* display = XHandlesOf(window).display;
    return display == nullptr ? -1 : ConnectionNumber(display);
}

#else

XWindowHandles XHandlesOf(SDL_Window*) {
    return {};
}

void ReportXErrors() {}

bool WindowManagerDoesFullScreen(SDL_Window*) {
    return true;
}

int EventConnection(SDL_Window*) {
    return -1;
}

#endif

} // namespace brenix::window
