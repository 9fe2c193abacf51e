// The window's events become the PC's input: key presses and typed text go into the keyboard buffer,
// the mouse's moves and buttons into the mouse driver, and closing the window asks the program to end.
// The window's own commands (full screen, pictures, the clipboard) stop here.
#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>

#include "hosts/window/key_map.h"
#include "hosts/window/wayland_display.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_layout.h"

namespace brenix::window {
namespace {

// Where there is no connection to wait on, the events are looked at this often.
constexpr auto kEventSlice = std::chrono::milliseconds(5);

bool AnyKeyHeld() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (state == nullptr) return false;
    const std::span<const Uint8> keys(state, static_cast<size_t>(count));
    return std::any_of(keys.begin(), keys.end(), [](Uint8 down) { return down != 0; });
}

} // namespace

bool WindowHost::HandlePendingEvents(bool stopAtButton) {
    RestoreTitleIfDue();
    bool any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        any = true;
        if (HandleEvent(event) && stopAtButton) break;
    }
    return any;
}

bool WindowHost::WaitAndHandle(Clock::duration timeout, bool stopAtButton) {
    // The wait is the host's own, never the video library's: that one, on X, sends the window a
    // wake-up message over a second connection, which can reach the server after the window is gone
    // and end the process in an X error at the close.
    if (HandlePendingEvents(stopAtButton)) return true;
    const bool forever = timeout == kForever;
    const auto ms = forever ? -1 : std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    if (!forever && ms <= 0) return false;
    // What the server sent while the frame was presented may already be read off the connection:
    // gathered first, so that the sleep below does not wait on what has come.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE) {
        if (eventConnection_ >= 0) {
            long long most = ms;
            if (waylandConnection_) {
                FlushWayland(window_);
                // On Wayland a held key repeats on this side, at the video library's next look.
                if (AnyKeyHeld())
                    most = most < 0 ? kEventSlice.count() : std::min<long long>(most, kEventSlice.count());
            }
            // Until the server has something to say or a quit signal comes.
            pollfd wake[2] = {{eventConnection_, POLLIN, 0}, {QuitSignalDescriptor(), POLLIN, 0}};
            ::poll(wake, wake[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(most, INT32_MAX)));
        } else {
            SleepFor(std::min<Clock::duration>(timeout, kEventSlice));
        }
    }
    return HandlePendingEvents(stopAtButton);
}

bool WindowHost::HandleEvent(const SDL_Event& event) {
    machine::MouseDriver& mouse = GetMachine().mouse;
    switch (event.type) {
    case SDL_QUIT: windowClosed_ = true; break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: windowClosed_ = true; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            shown_.Forget(); // the window's pixels are gone or moved: show the frame again
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: HandleKeyDown(event.key); break;
    case SDL_TEXTINPUT: {
        if (TextIsFromControlKey(static_cast<Uint16>(SDL_GetModState()))) break;
        const TypedText typed = KeysFromText(event.text.text);
        for (const machine::KeyCode key : typed.keys) {
            GiveKey(key);
        }
        for (int i = 0; i < typed.unknown; ++i) {
            Bell();
        }
        break;
    }
    case SDL_MOUSEMOTION: MovePointer(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        MovePointer(event.button.x, event.button.y);
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The driver has two buttons; the middle one pastes, as X programs do.
        if (event.button.button == SDL_BUTTON_MIDDLE && down) Paste(true);
        const bool left = event.button.button == SDL_BUTTON_LEFT ? down : leftDown_;
        const bool right = event.button.button == SDL_BUTTON_RIGHT ? down : rightDown_;
        if (left == leftDown_ && right == rightDown_) break;
        leftDown_ = left;
        rightDown_ = right;
        mouse.SetButtons(left, right);
        return true;
    }
    default: break;
    }
    return false;
}

void WindowHost::HandleKeyDown(const SDL_KeyboardEvent& key) {
    const auto mod = static_cast<Uint16>(key.keysym.mod);
    if (const auto command = WindowCommandOf(key.keysym.sym, key.keysym.scancode, mod)) {
        // A command held down is done once.
        if (key.repeat != 0) return;
        switch (*command) {
        case WindowCommand::FullScreen: ToggleFullScreen(); break;
        case WindowCommand::Picture: TakeScreenshot(); break;
        case WindowCommand::Paste: Paste(false); break;
        case WindowCommand::Copy: CopyScreenText(); break;
        }
        return;
    }
    if (const auto code = KeyFromPress(key.keysym.sym, key.keysym.scancode, mod)) GiveKey(*code);
}

void WindowHost::MovePointer(int windowX, int windowY) {
    int windowWidth = 0;
    int windowHeight = 0;
    int areaWidth = 0;
    int areaHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    if (SDL_GetRendererOutputSize(renderer_, &areaWidth, &areaHeight) != 0 || windowWidth <= 0 ||
        windowHeight <= 0) {
        return;
    }
    // Window points to drawable pixels (they differ on a high-density screen), at the pixel's centre.
    const double areaX = (windowX + 0.5) * areaWidth / windowWidth;
    const double areaY = (windowY + 0.5) * areaHeight / windowHeight;
    const FramePoint point = ToFramePixel(LayoutFrame(areaWidth, areaHeight), areaX, areaY);
    machine::MouseDriver& mouse = GetMachine().mouse;
    mouse.MoveTo(point.x, point.y);
}

void WindowHost::ToggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    shown_.Forget();
}

} // namespace brenix::window
