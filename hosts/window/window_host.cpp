// The window host's life: the window opened for the graphics mode and closed for the text mode, the
// input requests answered from the window or the terminal, the pauses, the clock and the bell.
#include "hosts/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>

#include "base/local_clock.h"
#include "hosts/common/pointer_arrow.h"
#include "hosts/window/start_failure.h"
#include "hosts/window/terminal.h"
#include "hosts/window/video_driver.h"
#include "hosts/window/wayland_display.h"
#include "hosts/window/wayland_present.h"
#include "hosts/window/window_layout.h"
#include "hosts/window/x_display.h"

namespace brenix::window {
namespace {

using machine::HostAnswer;

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;

} // namespace

WindowHost::WindowHost() = default;

WindowHost::~WindowHost() {
    CloseWindow();
    speaker_.Close();
    SDL_Quit();
    EndTerminalLine();
    FlushTerminal();
}

bool WindowHost::QuitRequested() const {
    return windowClosed_ || quitSignals_.Raised();
}

bool WindowHost::EnterGraphicsMode() {
    if (window_ != nullptr) return true;
    // The host handles the quit signals itself, in text mode and graphics mode alike.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A 640 x 480 frame scaled by a whole factor needs no graphics card: SDL's software renderer into
    // the window's own shared-memory surface. The accelerated renderers load an OpenGL driver, which
    // without a card is a software rasteriser with a thread per core and a hundred megabytes mapped.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ReportXErrors();
    if (const Status video = StartVideo(); !video) {
        ShowStartFailure("cannot open a window: " + video.error().message);
        return false;
    }
    SDL_Rect usable{0, 0, kWidth, kHeight};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int scale = StartScale(usable.w, usable.h);
    // Hidden until it can show the frame: an accelerated renderer may replace the window underneath.
    window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                               kHeight * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    // Smaller, the frame would lose pixels (a shrunk "Login Name" is not legible): the window manager
    // is told the floor.
    if (window_ != nullptr) SDL_SetWindowMinimumSize(window_, kWidth, kHeight);
    // On Wayland the video library has no window surface of its own, only the accelerated renderers:
    // the host presents through shared memory of its own instead, and needs no renderer.
    wayland_ = WaylandPresent::Open(window_);
    presentTroubleSaid_ = false;
    if (window_ != nullptr && wayland_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    // A video driver without a window surface of its own has only the accelerated renderers.
    if (window_ != nullptr && wayland_ == nullptr && renderer_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth,
                                     kHeight);
        // The frame is opaque: copied, never blended.
        if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    if (texture_ == nullptr && wayland_ == nullptr) {
        ShowStartFailure(std::string("cannot open a window: ") + SDL_GetError());
        CloseWindow();
        return false;
    }
    if (texture_ != nullptr) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    eventConnection_ = EventConnection(window_);
    waylandConnection_ = eventConnection_ < 0;
    if (waylandConnection_) eventConnection_ = WaylandConnection(window_);
    waylandConnection_ = waylandConnection_ && eventConnection_ >= 0;

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
        mode.refresh_rate > 0) {
        refresh_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / mode.refresh_rate;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);

    shown_.Forget();
    nextPresent_ = Clock::now();
    lastAnswer_ = MouseAnswer{};
    // Where the mouse already stands over the window, the pointer starts there.
    int mouseX = 0;
    int mouseY = 0;
    SDL_PumpEvents();
    if (SDL_GetMouseFocus() == window_) {
        SDL_GetMouseState(&mouseX, &mouseY);
        MovePointer(mouseX, mouseY);
    }
    return true;
}

void WindowHost::LeaveGraphicsMode() {
    CloseWindow();
}

void WindowHost::CloseWindow() {
    wayland_.reset(); // its buffers belong to the window's connection
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    const bool opened = window_ != nullptr || SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    eventConnection_ = -1;
    coveredFrom_.reset();
    waylandConnection_ = false;
    shown_.Forget();
    typing_.Forget(); // what a paste had still to type goes with the window
    if (opened) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

HostAnswer WindowHost::WaitForKey() {
    machine::Keyboard& keyboard = GetMachine().keyboard;
    if (window_ == nullptr) {
        // The text mode's key wait is the terminal's; without a terminal to type on, it goes on at once.
        FlushTerminal();
        if (QuitRequested()) return HostAnswer::Quit;
        if (InputIsTerminal()) {
            if (const auto key = ReadTerminalKey(quitSignals_.Flag())) {
                keyboard.Push(*key);
                return HostAnswer::Continue;
            }
            if (QuitRequested()) return HostAnswer::Quit;
        }
        keyboard.Push(machine::keys::kEnter);
        return HostAnswer::Continue;
    }
    for (;;) {
        PresentIfDue();
        HandlePendingEvents(false);
        if (QuitRequested()) return HostAnswer::Quit;
        FeedTyping();
        if (!keyboard.Empty()) return HostAnswer::Continue;
        WaitAndHandle(UntilDue(kForever), false);
    }
}

HostAnswer WindowHost::BeforeMouseRead() {
    if (window_ == nullptr) {
        // Nothing moves the pointer in text mode: a poll loop there waits a refresh between reads.
        if (!QuitRequested()) SleepFor(refresh_);
        return QuitRequested() ? HostAnswer::Quit : HostAnswer::Continue;
    }
    const machine::MouseDriver& mouse = GetMachine().mouse;
    const auto answer = [&] { return MouseAnswer{mouse.X(), mouse.Y(), mouse.Left(), mouse.Right()}; };
    // The program polls without a pause of its own: where nothing has happened since the last read,
    // wait up to one refresh for something to, rather than answer the same again at once.
    PresentIfDue();
    const bool events = HandlePendingEvents(true);
    if (QuitRequested()) return HostAnswer::Quit;
    // Whether the program changed the screen since its last read (the status line it rewrites at every
    // read counts only where its pixels differ).
    const bool drew = atLastRead_.Differs(GetMachine().display, mouse);
    if (drew) atLastRead_.Presented(GetMachine().display, mouse);
    if (!events && answer() == lastAnswer_) {
        // What the wait brings is presented at the next read, once the program has drawn its answer
        // (the status line with the pointer), so that both reach the screen in the same frame. Where
        // nothing can change (the same answer as last time, no button held, which the program may act
        // on at every read, its last read changed nothing and nothing is left to show), the wait lasts
        // until something happens.
        const bool still = !leftDown_ && !rightDown_ && !drew && !ChangedSincePresented();
        WaitAndHandle(still ? UntilDue(kForever) : UntilPresentDue(), true);
        if (QuitRequested()) return HostAnswer::Quit;
    }
    lastAnswer_ = answer();
    return HostAnswer::Continue;
}

ClockTime WindowHost::ReadClock() {
    return ReadLocalClock();
}

void WindowHost::Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    FlushTerminal();
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The window stays alive meanwhile; a quit ends the pause and is answered at the next input request.
    while (!QuitRequested()) {
        const auto left = end - Clock::now();
        if (left <= Clock::duration::zero()) return;
        if (window_ == nullptr) {
            SleepFor(left);
            continue;
        }
        PresentIfDue();
        HandlePendingEvents(false);
        WaitAndHandle(UntilDue(left), false);
    }
}

void WindowHost::Bell() {
    speaker_.Ring();
}

void WindowHost::TextOutput(std::string_view cp437) {
    WriteTerminalText(cp437);
}

void WindowHost::Note(std::string_view text) {
    std::cerr << "brenix: " << text << '\n';
}

} // namespace brenix::window
