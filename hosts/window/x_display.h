// The X connection under the window, where the video driver is X11's: its descriptor, so that the host
// can sleep until the server has something to say, and X's errors reported rather than fatal.
#pragma once

struct SDL_Window;
// Xlib's own name for its Display, declared here so that Xlib's macros stay out of the includers.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier)

namespace brenix::window {

// The X connection and the X window under a window; a null display where the window is not on X.
struct XWindowHandles {
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};
XWindowHandles XHandlesOf(SDL_Window* window);

// From now on an error the X server reports is written to standard error and the program goes on,
// rather than Xlib's default of ending the process with status 1. Called before the video starts.
void ReportXErrors();

// Whether the window manager turns a window into a full-screen one when asked (on X, one that names
// itself on the root window and lists _NET_WM_STATE_FULLSCREEN among what it supports). Without one, an
// X window keeps its place and size when asked, and the host has to cover the display itself. True
// where the window is not on X: there the desktop always does it.
bool WindowManagerDoesFullScreen(SDL_Window* window);

// The descriptor of the connection the window's events come over, or -1 where it is not on X.
int EventConnection(SDL_Window* window);

} // namespace brenix::window
