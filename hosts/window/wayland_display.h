// The Wayland connection, where the video driver is Wayland's: asked before the video library is
// whether the compositor offers what a window needs (a library that finds no seat or no shared memory
// ends the process rather than saying so), and its descriptor, so that the host can sleep until the
// compositor has something to say.
#pragma once

#include <functional>
#include <string>

struct SDL_Window;
struct wl_display;
struct wl_event_queue;

namespace brenix::window {

// Why the compositor that WAYLAND_DISPLAY names cannot hold the window, in a few words ("the
// compositor of wayland-0 offers no seat (keyboard or mouse)"); empty where it can. Built without
// the Wayland client library, always empty.
std::string WaylandUnusable();

// The descriptor of the Wayland connection the window's events come over, or -1 where it is not on
// Wayland.
int WaylandConnection(SDL_Window* window);

// Before a sleep on that connection: what the host and the video library asked of the compositor is
// sent, so that no answer the sleep waits for is held back on this side. Nothing elsewhere.
void FlushWayland(SDL_Window* window);

// How a wait on the compositor ended.
enum class WaylandWait { Done, Closed, Failed, TimedOut, Woken };
// Sends what was asked, then reads and dispatches the compositor's events for `queue` (the default
// queue where null) until `done` holds, for at most `ms` milliseconds; a descriptor `wakeOn` (-1 for
// none) turning readable ends it too. Only with the Wayland client library.
WaylandWait DispatchUntil(wl_display* display, wl_event_queue* queue, const std::function<bool()>& done,
                          int ms, int wakeOn = -1);

} // namespace brenix::window
