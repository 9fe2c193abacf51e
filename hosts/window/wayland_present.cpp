#include "hosts/window/wayland_present.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "hosts/window/signals.h"
#include "hosts/window/wayland_display.h"

#if defined(BRENIX_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/mman.h>
#include <vector>
#include <wayland-client.h>
#endif

namespace brenix::window {

#if defined(BRENIX_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)
namespace {

// Three: one on show, one the compositor may still read from until it takes the next, one to write.
constexpr size_t kBuffers = 3;
// The compositor is given this long to answer the registry, or to give a buffer back.
constexpr int kAnswerMs = 5000;
constexpr int kReleaseMs = 1000;
// Past this many rectangles a buffer has still to catch up on, one around them all.
constexpr size_t kMostStale = 16;
// wl_surface.damage_buffer came with this version of wl_surface.
constexpr uint32_t kDamageBufferVersion = 4;

struct Buffer {
    wl_buffer* buffer = nullptr;
    SDL_Surface* surface = nullptr; // over the buffer's memory
    bool held = false;              // handed to the compositor, not given back yet
    bool written = false;           // holds a frame
    // What the window came to show since the buffer was last written, in its pixels.
    std::vector<SDL_Rect> stale;
};

void OnRelease(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->held = false;
}

const wl_buffer_listener kBufferListener{OnRelease};

SDL_Rect Around(const SDL_Rect& a, const SDL_Rect& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w);
    const int bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

} // namespace

struct WaylandPresent::State {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr; // the video library's, the window's own
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    bool answered = false;

    int width = 0;
    int height = 0;
    int fd = -1;
    void* memory = nullptr;
    size_t bytes = 0;
    wl_shm_pool* pool = nullptr;
    std::array<Buffer, kBuffers> buffers;
    int writing = -1; // the buffer of the last Begin
    int shown = -1;   // the buffer last handed over
    std::string trouble;

    ~State() {
        DropBuffers();
        if (shm != nullptr) wl_shm_destroy(shm);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_flush(display);
        if (queue != nullptr) wl_event_queue_destroy(queue);
    }

    void DropBuffers() {
        for (Buffer& b : buffers) {
            // A buffer the compositor still holds may go: its memory is not written again.
            if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
            if (b.surface != nullptr) SDL_FreeSurface(b.surface);
            b = Buffer{};
        }
        if (pool != nullptr) wl_shm_pool_destroy(pool);
        if (memory != nullptr) ::munmap(memory, bytes);
        if (fd >= 0) ::close(fd);
        pool = nullptr;
        memory = nullptr;
        fd = -1;
        bytes = 0;
        width = height = 0;
        writing = shown = -1;
    }

    bool MakeBuffers(int w, int h) {
        DropBuffers();
        const int pitch = w * 4;
        const size_t one = static_cast<size_t>(pitch) * h;
        bytes = one * kBuffers;
        if (bytes > INT32_MAX) {
            trouble =
                "the window is too large to draw (" + std::to_string(w) + " x " + std::to_string(h) + ")";
            return false;
        }
        // Memory with no name on any disk, shared with the compositor.
        fd = ::memfd_create("brenix-window", MFD_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            trouble = std::string("cannot make the window's shared memory: ") + std::strerror(errno);
            DropBuffers();
            return false;
        }
        memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            memory = nullptr;
            trouble = std::string("cannot map the window's shared memory: ") + std::strerror(errno);
            DropBuffers();
            return false;
        }
        pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
        const std::span<uint8_t> all(static_cast<uint8_t*>(memory), bytes);
        for (size_t i = 0; i < kBuffers; ++i) {
            Buffer& b = buffers[i];
            b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(i * one), w, h, pitch,
                                                 WL_SHM_FORMAT_XRGB8888);
            b.surface = SDL_CreateRGBSurfaceWithFormatFrom(all.subspan(i * one).data(), w, h, 32, pitch,
                                                           SDL_PIXELFORMAT_RGB888);
            if (b.buffer == nullptr || b.surface == nullptr) {
                trouble = std::string("cannot make the window's buffers: ") + SDL_GetError();
                DropBuffers();
                return false;
            }
            SDL_SetSurfaceBlendMode(b.surface, SDL_BLENDMODE_NONE);
            wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
        }
        width = w;
        height = h;
        return true;
    }

    // A buffer the compositor does not hold: the one on show where it was given back (nothing to
    // catch up on), else another.
    int FreeBuffer() const {
        if (shown >= 0 && !buffers[static_cast<size_t>(shown)].held) return shown;
        for (size_t i = 0; i < kBuffers; ++i) {
            if (!buffers[i].held) return static_cast<int>(i);
        }
        return -1;
    }

    // Brings buffer `to` up to what the window shows, from the buffer on show.
    void CatchUp(Buffer& to) {
        if (shown < 0 || &to == &buffers[static_cast<size_t>(shown)]) return;
        SDL_Surface* from = buffers[static_cast<size_t>(shown)].surface;
        if (!to.written) {
            std::memcpy(to.surface->pixels, from->pixels, static_cast<size_t>(from->pitch) * from->h);
        } else {
            for (SDL_Rect r : to.stale) {
                SDL_BlitSurface(from, &r, to.surface, &r);
            }
        }
        to.written = true;
        to.stale.clear();
    }
};

WaylandPresent::WaylandPresent(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandPresent::~WaylandPresent() = default;

std::unique_ptr<WaylandPresent> WaylandPresent::Open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr ||
        info.info.wl.surface == nullptr)
        return nullptr;
    auto state = std::make_unique<State>();
    state->display = info.info.wl.display;
    state->surface = info.info.wl.surface;
    // The host's own objects answer on a queue of their own, so that waiting for them dispatches
    // nothing of the video library's.
    state->queue = wl_display_create_queue(state->display);
    if (state->queue == nullptr) return nullptr;
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(state->display));
    if (display == nullptr) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), state->queue);
    state->registry = wl_display_get_registry(display);
    wl_callback* done = wl_display_sync(display);
    wl_proxy_wrapper_destroy(display);
    if (state->registry == nullptr || done == nullptr) {
        if (done != nullptr) wl_callback_destroy(done);
        return nullptr;
    }
    static const wl_registry_listener registryListener{
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            auto& s = *static_cast<State*>(data);
            if (s.shm == nullptr && std::strcmp(interface, "wl_shm") == 0)
                s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {}};
    static const wl_callback_listener doneListener{
        [](void* data, wl_callback*, uint32_t) { static_cast<State*>(data)->answered = true; }};
    wl_registry_add_listener(state->registry, &registryListener, state.get());
    wl_callback_add_listener(done, &doneListener, state.get());
    const WaylandWait waited = DispatchUntil(
        state->display, state->queue, [&] { return state->answered; }, kAnswerMs);
    wl_callback_destroy(done);
    if (waited != WaylandWait::Done || state->shm == nullptr) return nullptr;
    return std::unique_ptr<WaylandPresent>(new WaylandPresent(std::move(state)));
}

std::optional<WaylandPresent::Canvas> WaylandPresent::Begin(int width, int height) {
    State& s = *state_;
    s.trouble.clear();
    s.writing = -1;
    if (width <= 0 || height <= 0) return std::nullopt;
    // The buffers given back since the last look.
    if (wl_display_dispatch_queue_pending(s.display, s.queue) < 0) {
        s.trouble = "the compositor closed the connection";
        return std::nullopt;
    }
    if ((width != s.width || height != s.height) && !s.MakeBuffers(width, height)) return std::nullopt;
    int free = s.FreeBuffer();
    if (free < 0) {
        // All held: the compositor gives one back once it has taken the last.
        const WaylandWait waited = DispatchUntil(
            s.display, s.queue, [&] { return s.FreeBuffer() >= 0; }, kReleaseMs, QuitSignalDescriptor());
        if (waited == WaylandWait::Closed || waited == WaylandWait::Failed)
            s.trouble = "the compositor closed the connection";
        free = s.FreeBuffer();
        if (free < 0) return std::nullopt;
    }
    Buffer& b = s.buffers[static_cast<size_t>(free)];
    const bool fresh = s.shown < 0;
    s.CatchUp(b);
    s.writing = free;
    return Canvas{b.surface, fresh};
}

void WaylandPresent::Commit(std::span<const SDL_Rect> damage) {
    State& s = *state_;
    if (s.writing < 0) return;
    Buffer& b = s.buffers[static_cast<size_t>(s.writing)];
    for (Buffer& other : s.buffers) {
        if (&other == &b || !other.written) continue;
        other.stale.insert(other.stale.end(), damage.begin(), damage.end());
        if (other.stale.size() > kMostStale) {
            SDL_Rect all = other.stale.front();
            for (const SDL_Rect& r : other.stale)
                all = Around(all, r);
            other.stale = {all};
        }
    }
    wl_surface_attach(s.surface, b.buffer, 0, 0);
    const bool byBuffer =
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.surface)) >= kDamageBufferVersion;
    for (const SDL_Rect& r : damage) {
        if (byBuffer) wl_surface_damage_buffer(s.surface, r.x, r.y, r.w, r.h);
    }
    // An older compositor takes damage in the surface's points only: all of it.
    if (!byBuffer) wl_surface_damage(s.surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(s.surface);
    b.held = true;
    b.written = true;
    b.stale.clear();
    s.shown = s.writing;
    s.writing = -1;
    wl_display_flush(s.display);
}

const std::string& WaylandPresent::Trouble() const {
    return state_->trouble;
}

#else

struct WaylandPresent::State {
    std::string trouble;
};

WaylandPresent::WaylandPresent(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandPresent::~WaylandPresent() = default;

std::unique_ptr<WaylandPresent> WaylandPresent::Open(SDL_Window*) {
    return nullptr;
}

std::optional<WaylandPresent::Canvas> WaylandPresent::Begin(int, int) {
    return std::nullopt;
}

void WaylandPresent::Commit(std::span<const SDL_Rect>) {}

const std::string& WaylandPresent::Trouble() const {
    return state_->trouble;
}

#endif

} // namespace brenix::window
