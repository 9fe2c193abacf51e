// The window's events become the PC's input: key presses and typed text go into the keyboard buffer,
// the mouse's moves and buttons into the mouse driver, and closing the window asks the program to end.
// The window's own commands (full screen, pictures, the clipboard) and the pointer keys stop here.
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
#include "hosts/window/x_display.h"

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
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Space's release goes to another window now: the button it held comes up.
            if (pointerKeys_.LetGo()) return GiveButtons(mouseLeft_, rightDown_);
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: return HandleKeyDown(event.key);
    case SDL_KEYUP: {
        const auto key = PointerKeyOf(event.key.keysym.sym);
        if (key && pointerKeys_.Release(*key).buttonChanged) return GiveButtons(mouseLeft_, rightDown_);
        break;
    }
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
        const bool left = event.button.button == SDL_BUTTON_LEFT ? down : mouseLeft_;
        const bool right = event.button.button == SDL_BUTTON_RIGHT ? down : rightDown_;
        return GiveButtons(left, right);
    }
    default: break;
    }
    return false;
}

bool WindowHost::GiveButtons(bool mouseLeft, bool right) {
    mouseLeft_ = mouseLeft;
    // The left button is down while the mouse's is, or Space of the pointer keys holds it.
    const bool left = mouseLeft || pointerKeys_.ButtonDown();
    if (left == leftDown_ && right == rightDown_) return false;
    leftDown_ = left;
    rightDown_ = right;
    GetMachine().mouse.SetButtons(left, right);
    return true;
}

bool WindowHost::HandleKeyDown(const SDL_KeyboardEvent& key) {
    const auto mod = static_cast<Uint16>(key.keysym.mod);
    if (const auto command = WindowCommandOf(key.keysym.sym, key.keysym.scancode, mod)) {
        // A command held down is done once.
        if (key.repeat != 0) return false;
        switch (*command) {
        case WindowCommand::FullScreen: ToggleFullScreen(); break;
        case WindowCommand::Picture: TakeScreenshot(); break;
        case WindowCommand::Paste: Paste(false); break;
        case WindowCommand::Copy: CopyScreenText(); break;
        }
        return false;
    }
    if (const auto pointerKey = PointerKeyOf(key.keysym.sym)) {
        // Each press and each repeat of a key held down counts.
        const hosts::PointerKeys::Effect effect =
            pointerKeys_.Press(*pointerKey, (mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0,
                               (mod & KMOD_ALT) != 0, GetMachine().mouse);
        if (effect.buttonChanged) return GiveButtons(mouseLeft_, rightDown_);
        if (effect.taken) return false;
    }
    if (const auto code = KeyFromPress(key.keysym.sym, key.keysym.scancode, mod)) GiveKey(*code);
    return false;
}

void WindowHost::MovePointer(int windowX, int windowY) {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    const auto [areaWidth, areaHeight] = DrawableSize();
    if (areaWidth <= 0 || areaHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return;
    // Window points to drawable pixels (they differ on a high-density screen), at the pixel's centre.
    const double areaX = (windowX + 0.5) * areaWidth / windowWidth;
    const double areaY = (windowY + 0.5) * areaHeight / windowHeight;
    const FramePoint point = ToFramePixel(LayoutFrame(areaWidth, areaHeight), areaX, areaY);
    machine::MouseDriver& mouse = GetMachine().mouse;
    mouse.MoveTo(point.x, point.y);
}

void WindowHost::ToggleFullScreen() {
    shown_.Forget();
    if (coveredFrom_) {
        // Back from a display covered by hand: the window where and as large as it was.
        const WindowPlace was = *coveredFrom_;
        coveredFrom_.reset();
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, was.width, was.height);
        SDL_SetWindowPosition(window_, was.x, was.y);
        return;
    }
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_SetWindowFullscreen(window_, 0);
        return;
    }
    if (WindowManagerDoesFullScreen(window_)) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // Nobody to make the window a full-screen one (no window manager, or one that does not do it): a
    // request for it would change only the video library's idea of the window's size, to the
    // display's, while the window keeps its own, so that the frame laid out for the display's size
    // would be drawn shifted by the window's place and cut at its right and bottom, and stay so after
    // coming back, when nothing tells the library the window's size again. The window covers the
    // display itself instead, as any window may.
    const int index = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect display{};
    if (index < 0 || SDL_GetDisplayBounds(index, &display) != 0) return;
    WindowPlace was;
    SDL_GetWindowPosition(window_, &was.x, &was.y);
    SDL_GetWindowSize(window_, &was.width, &was.height);
    coveredFrom_ = was;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_RaiseWindow(window_);
}

} // namespace brenix::window
