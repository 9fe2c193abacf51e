/*
 * Reaches past SDL to Xlib where SDL has its X11 driver; elsewhere the same two functions do
 * nothing and answer -1.
 */
#include "hosts/window/x_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <string>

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

} // namespace

void ReportXErrors() {
    XSetErrorHandler(OnXError);
}

int EventConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the structure, so it must be set before the call. The subsystem
    // check guards the x11 member, which holds nothing valid under another driver.
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return -1;
    return ConnectionNumber(info.info.x11.display);
}

#else

void ReportXErrors() {}

int EventConnection(SDL_Window*) {
    return -1;
}

#endif

} // namespace brenix::window
