#include "hosts/web/web_host.h"

#include <SDL_keycode.h>
#include <emscripten.h>

#include <chrono>
#include <ctime>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include "accounts/account_file.h"
#include "hosts/window/key_map.h"
#include "platform/cp437.h"
#include "platform/local_clock.h"
#include "platform/pointer_arrow.h"

namespace brenix::web {
namespace {

using platform::HostAnswer;

constexpr int kWidth = platform::Display::kWidth;
constexpr int kHeight = platform::Display::kHeight;
// A poll that finds nothing new waits about a display refresh before answering the same again.
constexpr int kRefreshMs = 16;

// The palette as canvas pixels: bytes R, G, B, A in memory, so 0xAABBGGRR read as a little-endian word.
uint32_t CanvasColour(int index) {
    const platform::Rgb c = platform::kPalette[static_cast<size_t>(index)];
    return 0xFF000000u | static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.g) << 8 | c.r;
}

EM_JS(void, JsShowFrame, (const uint32_t* pixels, int width, int height), {
    if (Module.brenixShowFrame) Module.brenixShowFrame(HEAPU8.subarray(pixels, pixels + width * height * 4));
});
EM_JS(void, JsShowGraphics, (int on), {
    if (Module.brenixShowGraphics) Module.brenixShowGraphics(!!on);
});
EM_JS(void, JsRingBell, (), {
    if (Module.brenixBell) Module.brenixBell();
});
EM_JS(void, JsTerminalText, (const char* utf8), {
    if (Module.brenixTerminal) Module.brenixTerminal(UTF8ToString(utf8));
});
// Stores the program's folder in the browser's database, and waits until that is done.
EM_ASYNC_JS(void, JsStoreFiles, (), {
    await new Promise(function(resolve) {
        FS.syncfs(
            false, function() { resolve(); });
    });
});

// A stamp that changes whenever the account file is written, replaced or removed.
long long AccountsStamp() {
    struct stat info {};
    if (::stat(std::string(kAccountsFileName).c_str(), &info) != 0) return 0;
    return static_cast<long long>(info.st_mtime) * 1'000'003LL + static_cast<long long>(info.st_size) + 1 +
           static_cast<long long>(info.st_ino) * 7;
}

// Appends the UTF-8 form of a Unicode character.
void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// Keys the browser keeps for itself (reload, the developer tools): the program never sees them.
bool IsBrowserKey(const EmscriptenKeyboardEvent& event) {
    const std::string_view key = event.key;
    return (event.ctrlKey && !event.altKey && (key == "r" || key == "R")) || key == "F12";
}

// The page's events reach the host through these; each says whether the browser's own use of the
// event (Tab moving the focus, Backspace going back, F1 opening help) is to be stopped.
EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* host) {
    if (IsBrowserKey(*event)) return EM_FALSE;
    static_cast<WebHost*>(host)->KeyDown(event->key, event->ctrlKey != 0, event->altKey != 0,
                                         event->shiftKey != 0);
    return EM_TRUE;
}

EM_BOOL OnMouseMove(int, const EmscriptenMouseEvent* event, void* host) {
    double width = 0;
    double height = 0;
    emscripten_get_element_css_size("#screen", &width, &height);
    static_cast<WebHost*>(host)->PointerAt(event->targetX, event->targetY, width, height);
    return EM_TRUE;
}

EM_BOOL OnMouseButton(int type, const EmscriptenMouseEvent* event, void* host) {
    OnMouseMove(type, event, host);
    static_cast<WebHost*>(host)->Button(event->button, type == EMSCRIPTEN_EVENT_MOUSEDOWN);
    return EM_TRUE;
}

// The SDL key code of a key the page names, for the keys that give a key code of their own.
SDL_Keycode SymFromKey(std::string_view key) {
    struct Named {
        std::string_view name;
        SDL_Keycode sym;
    };
    static constexpr Named named[] = {
        {"Enter", SDLK_RETURN},   {"Escape", SDLK_ESCAPE},  {"Backspace", SDLK_BACKSPACE},
        {"Tab", SDLK_TAB},        {"Delete", SDLK_DELETE},  {"Insert", SDLK_INSERT},
        {"Home", SDLK_HOME},      {"End", SDLK_END},        {"ArrowUp", SDLK_UP},
        {"ArrowDown", SDLK_DOWN}, {"ArrowLeft", SDLK_LEFT}, {"ArrowRight", SDLK_RIGHT},
        {"Pause", SDLK_PAUSE},    {"F1", SDLK_F1},          {"F2", SDLK_F2},
        {"F3", SDLK_F3},          {"F4", SDLK_F4},          {"F5", SDLK_F5},
        {"F6", SDLK_F6},          {"F7", SDLK_F7},          {"F8", SDLK_F8},
        {"F9", SDLK_F9},          {"F10", SDLK_F10},        {"F11", SDLK_F11},
        {"F12", SDLK_F12},
    };
    for (const Named& n : named) {
        if (n.name == key) return n.sym;
    }
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return static_cast<SDL_Keycode>(SDLK_a + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<SDL_Keycode>(SDLK_a + (c - 'A'));
    }
    return SDLK_UNKNOWN;
}

// Whether the page names a key by the character it types rather than by a name of its own.
bool IsTypedCharacter(std::string_view key) {
    if (key.empty()) return false;
    const auto lead = static_cast<unsigned char>(key[0]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    return key.size() == length;
}

} // namespace

WebHost::WebHost() : picture_(static_cast<size_t>(kWidth) * kHeight) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, OnKeyDown);
    emscripten_set_mousemove_callback("#screen", this, EM_TRUE, OnMouseMove);
    emscripten_set_mousedown_callback("#screen", this, EM_TRUE, OnMouseButton);
    emscripten_set_mouseup_callback("#screen", this, EM_TRUE, OnMouseButton);
    storedStamp_ = AccountsStamp();
}

WebHost::~WebHost() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback("#screen", nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback("#screen", nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback("#screen", nullptr, EM_TRUE, nullptr);
}

bool WebHost::EnterGraphicsMode() {
    graphics_ = true;
    shownValid_ = false;
    JsShowGraphics(1);
    PresentIfChanged();
    return true;
}

void WebHost::LeaveGraphicsMode() {
    graphics_ = false;
    JsShowGraphics(0);
}

HostAnswer WebHost::WaitForKey() {
    PresentIfChanged();
    while (GetMachine().keyboard.Empty()) {
        Yield(kRefreshMs);
        PresentIfChanged();
    }
    return HostAnswer::Continue;
}

HostAnswer WebHost::BeforeMouseRead() {
    platform::MouseDriver& mouse = GetMachine().mouse;
    // What the last read's answer drew is shown before the next wait, pointer and status line together.
    PresentIfChanged();
    if (buttons_.empty() && !inputSinceRead_) Yield(kRefreshMs);
    inputSinceRead_ = false;
    if (!buttons_.empty()) {
        const ButtonChange change = buttons_.front();
        buttons_.pop_front();
        mouse.MoveTo(change.x, change.y);
        mouse.SetButtons(change.left, change.right);
        inputSinceRead_ = !buttons_.empty();
    } else if (pointerSeen_) {
        mouse.MoveTo(pointerX_, pointerY_);
    }
    return HostAnswer::Continue;
}

platform::ClockTime WebHost::ReadClock() {
    return platform::ReadLocalClock();
}

void WebHost::Sleep(int milliseconds) {
    PresentIfChanged();
    Yield(milliseconds > 0 ? milliseconds : 0);
    PresentIfChanged();
}

void WebHost::Bell() {
    JsRingBell();
}

void WebHost::TextOutput(std::string_view cp437) {
    std::string utf8;
    for (const char c : cp437) {
        const auto code = static_cast<uint8_t>(c);
        // Control characters keep their meaning on the page's text screen.
        if (code == '\n' || code == '\r' || code == '\t') {
            utf8 += c;
        } else {
            AppendUtf8(utf8, platform::Cp437ToUnicode(code));
        }
    }
    JsTerminalText(utf8.c_str());
}

void WebHost::KeyDown(std::string_view key, bool ctrl, bool alt, bool shift) {
    Uint16 mod = KMOD_NUM; // the page already names keypad keys by what Num Lock makes them
    if (ctrl) mod = static_cast<Uint16>(mod | KMOD_LCTRL);
    if (alt) mod = static_cast<Uint16>(mod | KMOD_LALT);
    if (shift) mod = static_cast<Uint16>(mod | KMOD_LSHIFT);
    platform::Keyboard& keyboard = GetMachine().keyboard;
    const SDL_Keycode sym = SymFromKey(key);
    const SDL_Scancode scancode = key == "Pause" ? SDL_SCANCODE_PAUSE : SDL_SCANCODE_UNKNOWN;
    if (sym != SDLK_UNKNOWN && !window::IsFullScreenToggle(sym, mod)) {
        if (const auto code = window::KeyFromPress(sym, scancode, mod)) {
            keyboard.Push(*code);
            inputSinceRead_ = true;
            return;
        }
    }
    if (!IsTypedCharacter(key) || window::TextIsFromControlKey(mod)) return;
    const window::TypedText typed = window::KeysFromText(key);
    for (const platform::KeyCode code : typed.keys) {
        keyboard.Push(code);
    }
    for (int i = 0; i < typed.unknown; ++i) {
        Bell();
    }
    inputSinceRead_ = true;
}

void WebHost::PointerAt(double cssX, double cssY, double cssWidth, double cssHeight) {
    if (cssWidth <= 0 || cssHeight <= 0) return;
    pointerX_ = static_cast<int>(cssX * kWidth / cssWidth);
    pointerY_ = static_cast<int>(cssY * kHeight / cssHeight);
    pointerSeen_ = true;
    inputSinceRead_ = true;
}

void WebHost::Button(int button, bool down) {
    // The page numbers the buttons 0 left, 1 middle, 2 right.
    if (button == 0)
        leftDown_ = down;
    else if (button == 2)
        rightDown_ = down;
    else
        return;
    buttons_.push_back({pointerX_, pointerY_, leftDown_, rightDown_});
    inputSinceRead_ = true;
}

void WebHost::PresentIfChanged() {
    if (!graphics_) return;
    const platform::Display& display = GetMachine().display;
    const platform::MouseDriver& mouse = GetMachine().mouse;
    const bool pointer = mouse.PointerVisible();
    if (shownValid_ && display.generation == shownGeneration_ && pointer == shownPointer_ &&
        (!pointer || (mouse.X() == shownPointerX_ && mouse.Y() == shownPointerY_))) {
        return;
    }
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = CanvasColour(i);
    }
    for (size_t i = 0; i < picture_.size(); ++i) {
        picture_[i] = colours[display.pixels[i] & 15u];
    }
    if (pointer) platform::DrawArrow(picture_.data(), kWidth, mouse.X(), mouse.Y(), colours[0], colours[15]);
    JsShowFrame(picture_.data(), kWidth, kHeight);
    shownValid_ = true;
    shownGeneration_ = display.generation;
    shownPointer_ = pointer;
    shownPointerX_ = mouse.X();
    shownPointerY_ = mouse.Y();
}

void WebHost::Yield(int milliseconds) {
    emscripten_sleep(static_cast<unsigned>(milliseconds));
    StoreFilesIfChanged();
}

void WebHost::StoreFilesIfChanged() {
    const long long stamp = AccountsStamp();
    if (stamp == storedStamp_) return;
    storedStamp_ = stamp;
    JsStoreFiles();
}

} // namespace brenix::web
