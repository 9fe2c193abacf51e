#include "hosts/window/window_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "hosts/window/key_map.h"
#include "hosts/window/terminal.h"
#include "hosts/window/window_layout.h"
#include "platform/local_clock.h"
#include "platform/pointer_arrow.h"

namespace brenix::window {
namespace {

using platform::HostAnswer;
using std::chrono::milliseconds;

constexpr int kWidth = platform::Display::kWidth;
constexpr int kHeight = platform::Display::kHeight;

// A blocking wait looks at the signal flag at least this often: SDL's wait does not end on a signal.
constexpr auto kSignalCheck = milliseconds(100);

// The bell: a short square-wave tone, quiet enough not to startle.
constexpr int kBellRate = 22050;
constexpr int kBellHz = 800;
constexpr int kBellMs = 150;
constexpr int kBellFadeMs = 5;
constexpr int16_t kBellLevel = 3000;

// SIGINT and SIGTERM only set this flag; the next input request ends the program. One window host
// runs in a process, so the flag and the handlers it replaced are the process's own.
volatile std::sig_atomic_t quitSignal = 0;
struct sigaction savedInt {};
struct sigaction savedTerm {};

extern "C" void OnQuitSignal(int) {
    quitSignal = 1;
}

void CatchQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, so that a blocking read of the terminal ends; SA_RESETHAND, so that a second
    // signal ends the process at once should the clean ending hang.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &savedInt);
    sigaction(SIGTERM, &action, &savedTerm);
}

void RestoreQuitSignals() {
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGTERM, &savedTerm, nullptr);
}

// The palette as the texture's 0xAARRGGBB pixels.
const std::array<uint32_t, 16>& TexturePalette() {
    static const std::array<uint32_t, 16> colours = [] {
        std::array<uint32_t, 16> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            const platform::Rgb c = platform::kPalette[i];
            table[i] = 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
        }
        return table;
    }();
    return colours;
}

// Two neighbouring pixels at a time: a table of every pair of colour numbers as two texture pixels,
// the first in the low half, so that one look-up and one store convert two pixels.
const std::array<uint64_t, 256>& TexturePairs() {
    static const std::array<uint64_t, 256> pairs = [] {
        std::array<uint64_t, 256> table{};
        const auto& colours = TexturePalette();
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<uint64_t>(colours[i >> 4]) << 32 | colours[i & 15];
        }
        return table;
    }();
    return pairs;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time: each colour channel looked up for all sixteen at once, then interleaved
// into texture pixels. Every x86-64 machine of the last fifteen years has these instructions.
__attribute__((target("ssse3"))) void ConvertRowSsse3(const uint8_t* from, uint32_t* to) {
    const auto& colours = TexturePalette();
    alignas(16) uint8_t blue[16], green[16], red[16];
    for (int i = 0; i < 16; ++i) {
        blue[i] = static_cast<uint8_t>(colours[i]);
        green[i] = static_cast<uint8_t>(colours[i] >> 8);
        red[i] = static_cast<uint8_t>(colours[i] >> 16);
    }
    const __m128i blues = _mm_load_si128(reinterpret_cast<const __m128i*>(blue));
    const __m128i greens = _mm_load_si128(reinterpret_cast<const __m128i*>(green));
    const __m128i reds = _mm_load_si128(reinterpret_cast<const __m128i*>(red));
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i low = _mm_set1_epi8(0x0F);
    for (int x = 0; x < platform::Display::kWidth; x += 16) {
        const __m128i index = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), low);
        const __m128i b = _mm_shuffle_epi8(blues, index);
        const __m128i g = _mm_shuffle_epi8(greens, index);
        const __m128i r = _mm_shuffle_epi8(reds, index);
        const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
        const __m128i raLow = _mm_unpacklo_epi8(r, opaque), raHigh = _mm_unpackhi_epi8(r, opaque);
        auto* out = reinterpret_cast<__m128i*>(to + x);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(bgLow, raLow));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLow, raLow));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
    }
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Two pixels at a time through the table of pairs, where the sixteen-at-a-time way is not there.
void ConvertRowPairs(const uint8_t* from, uint32_t* to) {
    const auto& pairs = TexturePairs();
    for (int x = 0; x < platform::Display::kWidth; x += 2) {
        const uint64_t two = pairs[(from[x] & 15u) | (from[x + 1] & 15u) << 4];
        std::memcpy(to + x, &two, sizeof two);
    }
}

// Converts rows [first, last] of the frame into texture pixels.
void ConvertRows(const uint8_t* frame, uint32_t* picture, int stride, int first, int last) {
    for (int y = first; y <= last; ++y) {
        const uint8_t* from = frame + static_cast<size_t>(y) * platform::Display::kWidth;
        uint32_t* to = picture + static_cast<ptrdiff_t>(y - first) * stride;
#if defined(__x86_64__) || defined(__i386__)
        if (HasSsse3()) {
            ConvertRowSsse3(from, to);
            continue;
        }
#endif
        ConvertRowPairs(from, to);
    }
}

void SleepFor(std::chrono::nanoseconds span) {
    const auto ns = span.count();
    timespec pause{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    ::nanosleep(&pause, nullptr); // a signal ends it early; the caller looks at the flag
}

// The sound device, opened at the first ring; 0 where there is none, and the bell is then silent. The
// sound library's own complaints about a missing card would land on the terminal: they are held back.
SDL_AudioDeviceID OpenBellDevice() {
    std::fflush(stderr);
    const int savedErr = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErr >= 0 && devNull >= 0) ::dup2(devNull, STDERR_FILENO);
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec wanted{};
        wanted.freq = kBellRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 512;
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::fflush(stderr);
    if (savedErr >= 0) {
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
    }
    if (devNull >= 0) ::close(devNull);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    return device;
}

} // namespace

WindowHost::WindowHost() : shown_(std::make_unique<FramePixels>()) {
    quitSignal = 0;
    CatchQuitSignals();
}

WindowHost::~WindowHost() {
    CloseWindow();
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    SDL_Quit();
    EndTerminalLine();
    FlushTerminal();
    RestoreQuitSignals();
}

bool WindowHost::QuitRequested() const {
    return windowClosed_ || quitSignal != 0;
}

bool WindowHost::EnterGraphicsMode() {
    if (window_ != nullptr) return true;
    // The host handles the quit signals itself, in text mode and graphics mode alike.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::cerr << "brenix: cannot open a window: " << SDL_GetError() << '\n';
        return false;
    }
    SDL_Rect usable{0, 0, kWidth, kHeight};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int scale = StartScale(usable.w, usable.h);
    // Hidden until it can show the frame: making the renderer may replace the window underneath.
    window_ = SDL_CreateWindow("Brenix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                               kHeight * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth,
                                     kHeight);
        // The frame is opaque: copied, never blended.
        if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    if (texture_ == nullptr) {
        std::cerr << "brenix: cannot open a window: " << SDL_GetError() << '\n';
        CloseWindow();
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
        mode.refresh_rate > 0) {
        refresh_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / mode.refresh_rate;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);

    shownValid_ = false;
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
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    const bool opened = window_ != nullptr || SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    shownValid_ = false;
    if (opened) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- input -----------------------------------------------------------------------------------------

HostAnswer WindowHost::WaitForKey() {
    platform::Keyboard& keyboard = GetMachine().keyboard;
    if (window_ == nullptr) {
        // The text mode's key wait is the terminal's; without a terminal to type on, it goes on at once.
        FlushTerminal();
        if (QuitRequested()) return HostAnswer::Quit;
        if (InputIsTerminal()) {
            if (const auto key = ReadTerminalKey(quitSignal)) {
                keyboard.Push(*key);
                return HostAnswer::Continue;
            }
            if (QuitRequested()) return HostAnswer::Quit;
        }
        keyboard.Push(platform::keys::kEnter);
        return HostAnswer::Continue;
    }
    for (;;) {
        PresentIfDue();
        HandlePendingEvents(false);
        if (QuitRequested()) return HostAnswer::Quit;
        if (!keyboard.Empty()) return HostAnswer::Continue;
        WaitAndHandle(std::min<Clock::duration>(UntilPresentDue(), kSignalCheck), false);
    }
}

HostAnswer WindowHost::BeforeMouseRead() {
    if (window_ == nullptr) {
        // Nothing moves the pointer in text mode: a poll loop there waits a refresh between reads.
        if (!QuitRequested()) SleepFor(refresh_);
        return QuitRequested() ? HostAnswer::Quit : HostAnswer::Continue;
    }
    const platform::MouseDriver& mouse = GetMachine().mouse;
    const auto answer = [&] { return MouseAnswer{mouse.X(), mouse.Y(), mouse.Left(), mouse.Right()}; };
    // The program polls without a pause of its own: where nothing has happened since the last read,
    // wait up to one refresh for something to, rather than answer the same again at once.
    PresentIfDue();
    const bool events = HandlePendingEvents(true);
    if (QuitRequested()) return HostAnswer::Quit;
    if (!events && answer() == lastAnswer_) {
        // What the wait brings is presented at the next read, once the program has drawn its answer
        // (the status line with the pointer), so that both reach the screen in the same frame.
        WaitAndHandle(UntilPresentDue(), true);
        if (QuitRequested()) return HostAnswer::Quit;
    }
    lastAnswer_ = answer();
    return HostAnswer::Continue;
}

bool WindowHost::HandlePendingEvents(bool stopAtButton) {
    bool any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        any = true;
        if (HandleEvent(event) && stopAtButton) break;
    }
    return any;
}

bool WindowHost::WaitAndHandle(Clock::duration timeout, bool stopAtButton) {
    const auto ms = std::chrono::ceil<milliseconds>(timeout).count();
    if (ms <= 0) return false;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 0) return false;
    if (!(HandleEvent(event) && stopAtButton)) HandlePendingEvents(stopAtButton);
    return true;
}

bool WindowHost::HandleEvent(const SDL_Event& event) {
    platform::MouseDriver& mouse = GetMachine().mouse;
    switch (event.type) {
    case SDL_QUIT: windowClosed_ = true; break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: windowClosed_ = true; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            shownValid_ = false; // the window's pixels are gone or moved: show the frame again
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: HandleKeyDown(event.key); break;
    case SDL_TEXTINPUT: {
        if (TextIsFromControlKey(static_cast<Uint16>(SDL_GetModState()))) break;
        const TypedText typed = KeysFromText(event.text.text);
        for (const platform::KeyCode key : typed.keys) {
            GetMachine().keyboard.Push(key);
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
    if (IsFullScreenToggle(key.keysym.sym, mod)) {
        if (key.repeat == 0) ToggleFullScreen();
        return;
    }
    if (const auto code = KeyFromPress(key.keysym.sym, key.keysym.scancode, mod)) {
        GetMachine().keyboard.Push(*code);
    }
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
    GetMachine().mouse.MoveTo(point.x, point.y);
}

void WindowHost::ToggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    shownValid_ = false;
}

// ---- presenting ------------------------------------------------------------------------------------

bool WindowHost::ChangedSincePresented() {
    if (!shownValid_) return true;
    const platform::MouseDriver& mouse = GetMachine().mouse;
    if (mouse.PointerVisible() != shownPointer_) return true;
    if (shownPointer_ && (mouse.X() != shownPointerX_ || mouse.Y() != shownPointerY_)) return true;
    const platform::Display& display = GetMachine().display;
    if (display.generation == checkedGeneration_) return false;
    // The generation moves on every write, even one that leaves the same pixels (the desktop's status
    // line is rewritten on every poll): only the pixels themselves tell.
    checkedGeneration_ = display.generation;
    return std::memcmp(display.pixels.data(), shown_->data(), shown_->size()) != 0;
}

void WindowHost::PresentIfDue() {
    if (window_ == nullptr) return;
    const auto now = Clock::now();
    if (now < nextPresent_ || !ChangedSincePresented()) return;
    Present();
    nextPresent_ = now + refresh_;
}

WindowHost::Clock::duration WindowHost::UntilPresentDue() {
    if (window_ == nullptr) return refresh_;
    const platform::MouseDriver& mouse = GetMachine().mouse;
    const bool waiting = !shownValid_ || GetMachine().display.generation != checkedGeneration_ ||
                         mouse.PointerVisible() != shownPointer_ ||
                         (shownPointer_ && (mouse.X() != shownPointerX_ || mouse.Y() != shownPointerY_));
    if (!waiting) return refresh_;
    return std::max<Clock::duration>(Clock::duration::zero(), nextPresent_ - Clock::now());
}

void WindowHost::Present() {
    UploadFrame();
    ShowFrame();
}

void WindowHost::UploadFrame() {
    const platform::Display& display = GetMachine().display;
    const platform::MouseDriver& mouse = GetMachine().mouse;
    const bool pointer = mouse.PointerVisible();

    // Only the rows that changed are converted and uploaded: those whose pixels differ from what is
    // on show, and those under the pointer where it was and where it is now.
    int first = kHeight, last = -1;
    auto include = [&](int from, int to) {
        first = std::max(0, std::min(first, from));
        last = std::min(kHeight - 1, std::max(last, to));
    };
    if (!shownValid_) {
        include(0, kHeight - 1);
    } else {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = static_cast<size_t>(y) * kWidth;
            if (std::memcmp(&display.pixels[at], shown_->data() + at, kWidth) != 0) include(y, y);
        }
        if (shownPointer_) include(shownPointerY_, shownPointerY_ + platform::kArrowHeight - 1);
    }
    if (pointer) include(mouse.Y(), mouse.Y() + platform::kArrowHeight - 1);

    if (first <= last) {
        const SDL_Rect rows{0, first, kWidth, last - first + 1};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &rows, &pixels, &pitch) != 0) return; // shown again next time
        auto* const picture = static_cast<uint32_t*>(pixels);
        const int stride = pitch / static_cast<int>(sizeof(uint32_t));
        ConvertRows(display.pixels.data(), picture, stride, first, last);
        if (pointer) {
            // The arrow is drawn in the locked rows' own coordinates.
            const std::array<uint32_t, 16>& colours = TexturePalette();
            platform::DrawArrow(picture, stride, mouse.X(), mouse.Y() - first, colours[0], colours[15],
                                last - first + 1);
        }
        SDL_UnlockTexture(texture_);
    }
    std::memcpy(shown_->data(), display.pixels.data(), shown_->size());
    shownValid_ = true;
    checkedGeneration_ = display.generation;
    shownPointer_ = pointer;
    shownPointerX_ = mouse.X();
    shownPointerY_ = mouse.Y();
}

void WindowHost::ShowFrame() {
    int areaWidth = kWidth;
    int areaHeight = kHeight;
    SDL_GetRendererOutputSize(renderer_, &areaWidth, &areaHeight);
    const FrameLayout layout = LayoutFrame(areaWidth, areaHeight);
    const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    // The black border, where the frame does not fill the window.
    if (layout.x > 0 || layout.y > 0 || layout.width < areaWidth || layout.height < areaHeight) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

// ---- clock, pauses, bell, terminal -----------------------------------------------------------------

platform::ClockTime WindowHost::ReadClock() {
    return platform::ReadLocalClock();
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
            SleepFor(std::min<Clock::duration>(left, kSignalCheck));
            continue;
        }
        PresentIfDue();
        HandlePendingEvents(false);
        WaitAndHandle(std::min<Clock::duration>({left, UntilPresentDue(), kSignalCheck}), false);
    }
}

void WindowHost::Bell() {
    if (audioUnavailable_) return;
    if (audio_ == 0) {
        audio_ = OpenBellDevice();
        if (audio_ == 0) {
            audioUnavailable_ = true;
            return;
        }
    }
    // One ring at a time: a key held down does not queue up a long tone.
    if (SDL_GetQueuedAudioSize(audio_) > 0) return;
    constexpr int kSamples = kBellRate * kBellMs / 1000;
    constexpr int kFade = kBellRate * kBellFadeMs / 1000;
    std::vector<int16_t> tone(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const bool high = (i * 2 * kBellHz / kBellRate) % 2 == 0;
        const int edge = std::min({i, kSamples - 1 - i, kFade});
        tone[i] = static_cast<int16_t>((high ? kBellLevel : -kBellLevel) * edge / kFade);
    }
    SDL_QueueAudio(audio_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
}

void WindowHost::TextOutput(std::string_view cp437) {
    WriteTerminalText(cp437);
}

} // namespace brenix::window
