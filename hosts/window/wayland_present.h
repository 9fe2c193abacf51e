// The window's own present on Wayland, where the video library has no surface of its own to draw
// into (it would draw through OpenGL, a software rasteriser with a thread per core): two or three
// shared-memory buffers of the host's, written in turn and handed to the compositor with only the
// changed rows marked. A buffer the compositor still holds is never written.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;

namespace brenix::window {

class WaylandPresent {
public:
    // The present for a window on Wayland; nothing where the window is elsewhere, the compositor
    // offers no shared memory, or the host was built without the Wayland client library.
    static std::unique_ptr<WaylandPresent> Open(SDL_Window* window);
    ~WaylandPresent();
    WaylandPresent(const WaylandPresent&) = delete;
    WaylandPresent& operator=(const WaylandPresent&) = delete;

    // A buffer to write into, `width` x `height` pixels: one the compositor does not hold, made up to
    // date with what the window shows. `fresh` where it holds nothing of it yet (the first buffer, or
    // the size changed): then the whole window is to be written.
    struct Canvas {
        SDL_Surface* surface = nullptr;
        bool fresh = false;
    };
    // Waits on the compositor's connection while it holds every buffer (a quit signal or a second
    // ends the wait). Nothing when no buffer could be had; `Trouble()` then says why, where it is
    // more than a buffer still held.
    std::optional<Canvas> Begin(int width, int height);
    // Hands the buffer of the last Begin to the compositor, with `damage` (its pixels) marked as
    // changed.
    void Commit(std::span<const SDL_Rect> damage);

    // What went wrong at the last Begin, in a few words; empty where nothing did.
    const std::string& Trouble() const;

    struct State;

private:
    explicit WaylandPresent(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace brenix::window
