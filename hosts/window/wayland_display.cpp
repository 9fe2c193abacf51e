/*
 * Probes a Wayland compositor over a short-lived connection and turns what it lacks into a
 * sentence for the user; later it reaches the connection the window itself runs on. The probe
 * collects the announced globals through listeners that fill one struct, and drives them with
 * DispatchUntil, the wait loop that also serves callers with an event queue of their own. What the
 * build lacks decides which stubs stand in, so that callers need no build checks.
 */
#include "hosts/window/wayland_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(BRENIX_HAVE_WAYLAND)
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <wayland-client.h>
#endif

namespace brenix::window {

#if defined(BRENIX_HAVE_WAYLAND)
namespace {

// A compositor that takes the connection and then says nothing is given this long.
constexpr int kAnswerMs = 5000;

// Filled by the listeners below during one probe. The four offers mean something only once
// `answered` is set: until then a false may just be a global not announced yet.
struct Globals {
    bool seat = false;
    bool shm = false;
    bool compositor = false;
    bool shell = false;
    bool answered = false;
};

void OnGlobal(void* data, wl_registry*, uint32_t, const char* name, uint32_t) {
    auto& found = *static_cast<Globals*>(data);
    if (std::strcmp(name, "wl_seat") == 0) found.seat = true;
    if (std::strcmp(name, "wl_shm") == 0) found.shm = true;
    if (std::strcmp(name, "wl_compositor") == 0) found.compositor = true;
    if (std::strcmp(name, "xdg_wm_base") == 0) found.shell = true;
}

// The listener needs an entry for this event too: libwayland aborts on an event whose handler is
// null.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

void OnDone(void* data, wl_callback*, uint32_t) {
    static_cast<Globals*>(data)->answered = true;
}

const wl_registry_listener kRegistry{OnGlobal, OnGlobalRemoved};
const wl_callback_listener kDone{OnDone};

// For messages only; wl_display_connect(nullptr) reads the environment itself.
std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// Reads the compositor's globals, waiting at most kAnswerMs for its answer. Returns what went wrong.
std::string ReadGlobals(wl_display* display, Globals& found) {
    wl_registry* registry = wl_display_get_registry(display);
    // Asked after the registry on purpose: the compositor handles requests in order, so by the
    // time this callback fires, the globals it had to offer have been announced.
    wl_callback* done = wl_display_sync(display);
    std::string trouble;
    if (registry == nullptr || done == nullptr) {
        trouble = "cannot ask the compositor of " + DisplayName() + " what it offers";
    } else {
        wl_registry_add_listener(registry, &kRegistry, &found);
        wl_callback_add_listener(done, &kDone, &found);
        switch (DispatchUntil(
            display, nullptr, [&] { return found.answered; }, kAnswerMs)) {
        case WaylandWait::Done:
        case WaylandWait::Woken: break;
        case WaylandWait::Failed: trouble = "the compositor of " + DisplayName() + " failed"; break;
        case WaylandWait::Closed:
            trouble = "the compositor of " + DisplayName() + " closed the connection";
            break;
        case WaylandWait::TimedOut:
            trouble = "the compositor of " + DisplayName() + " did not answer in " +
                      std::to_string(kAnswerMs / 1000) + " seconds";
            break;
        }
    }
    if (done != nullptr) wl_callback_destroy(done);
    if (registry != nullptr) wl_registry_destroy(registry);
    return trouble;
}

} // namespace

// Dispatches what is queued already before the first look at `done`, so a wait that is already
// satisfied returns without touching the socket. The deadline is fixed once, so interrupted or
// unrelated wakeups don't lengthen the wait.
WaylandWait DispatchUntil(wl_display* display, wl_event_queue* queue, const std::function<bool()>& done,
                          int ms, int wakeOn) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    const auto dispatchPending = [&] {
        return queue != nullptr ? wl_display_dispatch_queue_pending(display, queue)
                                : wl_display_dispatch_pending(display);
    };
    if (dispatchPending() < 0) return WaylandWait::Failed;
    while (!done()) {
        // EAGAIN means the socket is full for now; the unsent rest stays buffered, and the next
        // pass flushes again.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) return WaylandWait::Closed;
        // A successful prepare must be paired with a read or a cancel on every path below, or
        // other threads reading this display would block.
        const int prepared = queue != nullptr ? wl_display_prepare_read_queue(display, queue)
                                              : wl_display_prepare_read(display);
        if (prepared != 0) {
            // Events of the queue were read already: they are dispatched first.
            if (dispatchPending() < 0) return WaylandWait::Failed;
            continue;
        }
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd ready[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeOn, POLLIN, 0}};
        const int count = left > 0 ? ::poll(ready, wakeOn >= 0 ? 2 : 1, static_cast<int>(left)) : 0;
        // Events from the compositor go before `wakeOn`: with both readable they are read first,
        // and the wake is seen on a later pass if `done` still fails.
        if (count <= 0 || (ready[0].revents & POLLIN) == 0) {
            wl_display_cancel_read(display);
            // A signal by itself doesn't end the wait; it ends through `wakeOn` if the handler
            // makes that readable.
            if (count < 0 && errno == EINTR) continue;
            if (count > 0 && (ready[0].revents & (POLLERR | POLLHUP)) != 0) return WaylandWait::Closed;
            return count > 0 ? WaylandWait::Woken : WaylandWait::TimedOut;
        }
        // The read sorts events into the queues they belong to, and only those of `queue` are
        // dispatched here.
        if (wl_display_read_events(display) < 0 || dispatchPending() < 0) return WaylandWait::Closed;
    }
    return WaylandWait::Done;
}

std::string WaylandUnusable() {
    wl_display* display = wl_display_connect(nullptr);
    // No compositor answers: the video library finds that out itself, and says so.
    if (display == nullptr) return "";
    Globals found;
    std::string trouble = ReadGlobals(display, found);
    wl_display_disconnect(display);
    if (!trouble.empty()) return trouble;
    const std::string compositor = "the compositor of " + DisplayName();
    if (!found.seat) return compositor + " offers no seat (keyboard or mouse)";
    if (!found.shm) return compositor + " offers no shared memory (wl_shm)";
    if (!found.compositor || !found.shell) return compositor + " offers no desktop windows (xdg_wm_base)";
    return "";
}

#else

// Nothing can be asked without the client library, so there is no objection and the driver is
// simply tried.
std::string WaylandUnusable() {
    return "";
}

#endif

#if defined(BRENIX_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)
namespace {

// The display stays SDL's: callers may use it but must not disconnect it. SDL checks the version
// filled in beforehand, and `info.info` is a union, so `wl` may be read only once the subsystem is
// known to be Wayland.
wl_display* WindowDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_WAYLAND)
        return nullptr;
    return info.info.wl.display;
}

} // namespace

int WaylandConnection(SDL_Window* window) {
    wl_display* display = WindowDisplay(window);
    return display != nullptr ? wl_display_get_fd(display) : -1;
}

void FlushWayland(SDL_Window* window) {
    if (wl_display* display = WindowDisplay(window); display != nullptr) wl_display_flush(display);
}
#else
int WaylandConnection(SDL_Window*) {
    return -1;
}

void FlushWayland(SDL_Window*) {}
#endif

} // namespace brenix::window
