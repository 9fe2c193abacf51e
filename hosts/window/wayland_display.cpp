#include "hosts/window/wayland_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(BRENIX_HAVE_WAYLAND)
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <wayland-client.h>
#endif

namespace brenix::window {

#if defined(BRENIX_HAVE_WAYLAND)
namespace {

// A compositor that takes the connection and then says nothing is given this long.
constexpr int kAnswerMs = 5000;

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

void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

void OnDone(void* data, wl_callback*, uint32_t) {
    static_cast<Globals*>(data)->answered = true;
}

const wl_registry_listener kRegistry{OnGlobal, OnGlobalRemoved};
const wl_callback_listener kDone{OnDone};

std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// Reads the compositor's globals, waiting at most kAnswerMs for its answer. Returns what went wrong.
std::string ReadGlobals(wl_display* display, Globals& found) {
    wl_registry* registry = wl_display_get_registry(display);
    wl_callback* done = wl_display_sync(display);
    std::string trouble;
    if (registry == nullptr || done == nullptr) {
        trouble = "cannot ask the compositor of " + DisplayName() + " what it offers";
    } else {
        wl_registry_add_listener(registry, &kRegistry, &found);
        wl_callback_add_listener(done, &kDone, &found);
        while (!found.answered && trouble.empty()) {
            if (wl_display_flush(display) < 0 && errno != EAGAIN) {
                trouble = "the compositor of " + DisplayName() + " closed the connection";
                break;
            }
            if (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0)
                    trouble = "the compositor of " + DisplayName() + " failed";
                continue;
            }
            pollfd answer{wl_display_get_fd(display), POLLIN, 0};
            const int ready = ::poll(&answer, 1, kAnswerMs);
            if (ready <= 0) {
                wl_display_cancel_read(display);
                trouble = "the compositor of " + DisplayName() + " did not answer in " +
                          std::to_string(kAnswerMs / 1000) + " seconds";
                break;
            }
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
                trouble = "the compositor of " + DisplayName() + " closed the connection";
        }
    }
    if (done != nullptr) wl_callback_destroy(done);
    if (registry != nullptr) wl_registry_destroy(registry);
    return trouble;
}

} // namespace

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

std::string WaylandUnusable() {
    return "";
}

#endif

#if defined(BRENIX_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)
namespace {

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
