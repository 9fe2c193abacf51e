// The window host: the shell as a user runs it. The graphics mode is a desktop window (SDL2) showing
// the framebuffer scaled up with the mouse pointer over it; the text mode is the terminal the program
// was started from. Closing the window, SIGINT and SIGTERM end the program through its own ending.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "hosts/common/pointer_keys.h"
#include "hosts/common/shown_frame.h"
#include "hosts/window/bell.h"
#include "hosts/window/clipboard.h"
#include "hosts/window/signals.h"
#include "machine/host.h"

union SDL_Event;
struct SDL_KeyboardEvent;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;

namespace brenix::window {

class WaylandPresent;

// The window's title, but for a few seconds after a note of the window's own (a picture's path).
constexpr const char* kWindowTitle = "Brenix";

class WindowHost final : public machine::Host {
public:
    WindowHost();
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    bool EnterGraphicsMode() override;
    void LeaveGraphicsMode() override;
    machine::HostAnswer WaitForKey() override;
    machine::HostAnswer BeforeMouseRead() override;
    ClockTime ReadClock() override;
    void Sleep(int milliseconds) override;
    void Bell() override;
    void TextOutput(std::string_view cp437) override;
    void Note(std::string_view text) override;

    // One presentation at once, for measuring it: what changed converted and shown in the window.
    void PresentNow() { Present(); }

private:
    using Clock = std::chrono::steady_clock;
    // A wait that only an event, a quit signal or something falling due ends.
    static constexpr Clock::duration kForever = Clock::duration::max();
    // A window's place on the desktop and its size, in the desktop's points.
    struct WindowPlace {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct MouseAnswer {
        int x = -1;
        int y = -1;
        bool left = false;
        bool right = false;
        bool operator==(const MouseAnswer&) const = default;
    };

    bool QuitRequested() const;
    void CloseWindow();

    // events.cpp
    // Handles the events already waiting. With `stopAtButton` it stops after one that changes a
    // button, so that a mouse read sees every press and release however quickly they follow.
    // Returns whether there were any.
    bool HandlePendingEvents(bool stopAtButton);
    // Waits for events for at most `timeout` (kForever: until one comes or a quit signal) and handles
    // them. Returns whether any came.
    bool WaitAndHandle(Clock::duration timeout, bool stopAtButton);
    // Returns true when the event changed a button.
    bool HandleEvent(const SDL_Event& event);
    // A key press: a command of the window's, a pointer key, or a key for the program. Returns true
    // when it changed a button (Space of the pointer keys).
    bool HandleKeyDown(const SDL_KeyboardEvent& key);
    // The mouse's own left button and the right one given to the driver, the left one also down while
    // Space of the pointer keys holds it. Returns whether the driver's buttons changed.
    bool GiveButtons(bool mouseLeft, bool right);
    void MovePointer(int windowX, int windowY);
    // Alt+Enter: full screen on and off, by the window manager's full-screen state where it has one,
    // else by the window covering the display itself.
    void ToggleFullScreen();

    // clipboard.cpp
    // A key for the program: into the keyboard buffer, or behind what is still to be typed of a paste.
    void GiveKey(machine::KeyCode key);
    // Ctrl+Shift+V (the clipboard) and the middle button (the primary selection): the text queued to
    // be typed as keys.
    void Paste(bool primarySelection);
    // Moves the next key still to be typed into the keyboard buffer, where that is empty: the program
    // takes a paste as it reads it, and the buffer never overflows. Returns whether it moved one.
    bool FeedTyping();
    // Ctrl+Shift+C: the screen's text onto the clipboard.
    void CopyScreenText();

    // screenshot.cpp
    // PrintScreen: the screenshot written into the pictures folder, its path in the title for a moment.
    void TakeScreenshot();
    // Shows `title` for a few seconds, then the window's own again.
    void ShowNote(const std::string& title);
    void RestoreTitleIfDue();

    // present.cpp
    // Presents the frame when it (or the pointer) differs from what is on show and a display refresh
    // has passed since the last presentation.
    void PresentIfDue();
    bool ChangedSincePresented();
    void Present();
    // Where the window has a surface of its own (SDL's software renderer): what changed converted,
    // scaled and written into it, and only that pushed to the screen.
    void PresentInto(SDL_Surface* surface);
    // On Wayland: the same written into a shared-memory buffer of the host's own, handed to the
    // compositor with only those rows marked.
    void PresentOnWayland();
    // What changed converted, scaled and written into `surface` (all of it where nothing is on show),
    // with the rectangles written in `pushed`. False where the surface could not be written.
    bool DrawChanged(SDL_Surface* surface, std::vector<SDL_Rect>& pushed);
    // The window's drawable size in pixels (more than its size in points on a high-density screen).
    std::pair<int, int> DrawableSize() const;
    // Elsewhere (a video driver with no window surface of its own, where the host's own present on
    // Wayland cannot be had): the changed rows uploaded into the texture, and the texture shown.
    void UploadFrame();
    void ShowFrame();
    // Whether the frame or the pointer differs from what the window shows, as far as is known without
    // comparing the pixels.
    bool PresentWaiting();
    // How long to wait before presenting what changed; a whole refresh when nothing waits to be shown.
    Clock::duration UntilPresentDue();
    // How long a wait with nothing else to do may last, at most `most` (kForever): until what waits to
    // be shown is due, or the title is due back. Events and quit signals end it earlier.
    Clock::duration UntilDue(Clock::duration most);

    QuitSignals quitSignals_;
    Speaker speaker_;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<WaylandPresent> wayland_; // on Wayland, the present of the host's own
    bool presentTroubleSaid_ = false;
    int eventConnection_ = -1;                     // the display connection the events come over
    bool waylandConnection_ = false;               // that connection is a Wayland compositor's
    bool windowClosed_ = false;                    // the user closed the window
    std::optional<WindowPlace> coveredFrom_;       // where the window was before it covered the display
    std::optional<Clock::time_point> titleBackAt_; // when the title shows "Brenix" again
    Clock::duration refresh_ = std::chrono::microseconds(16'667);

    hosts::ShownFrame shown_;
    // The picture of what the window shows, 640 x 480 true-colour pixels with the pointer, and the
    // window surface it was last written into.
    std::vector<uint32_t> picture_;
    const SDL_Surface* surface_ = nullptr;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    Clock::time_point nextPresent_{};

    bool leftDown_ = false; // the driver's left button: the mouse's or the pointer keys'
    bool rightDown_ = false;
    bool mouseLeft_ = false; // the mouse's own left button
    hosts::PointerKeys pointerKeys_;
    MouseAnswer lastAnswer_;
    hosts::ShownFrame atLastRead_; // the frame as it was at the last mouse read

    // What pastes have still to type, and the keys typed behind them.
    TypingQueue typing_;
    // The X window that took the clipboard at the last copy (the video library's), 0 before any.
    unsigned long clipboardOwner_ = 0;
};

} // namespace brenix::window
