// The Host overrides: the screen shown on the page's canvas, and the program's waits given back to the
// browser. The page's input is dom_input.cpp and pointer_input.cpp, the read-out live_region.cpp, the
// paste and Copy clipboard.cpp, the stored folder stored_folder.cpp.
#include "hosts/web/web_host.h"

#include <emscripten.h>
#include <page_bridge.h>

#include "base/cp437.h"
#include "base/local_clock.h"
#include "hosts/common/pointer_arrow.h"
#include "hosts/web/dom_input.h"
#include "hosts/web/page_picture.h"

namespace brenix::web {
namespace {

using machine::HostAnswer;

// A poll that finds nothing new waits about a display refresh before answering the same again.
constexpr int kRefreshMs = 16;

} // namespace

// Keys reach the program while the screen, or the input that brings up a phone's keyboard, has the
// focus: the rest of the page keeps its keys, so the controls below the screen work from the keyboard.
WebHost::WebHost() : picture_(static_cast<size_t>(kWidth) * kHeight) {
    ListenForInput(this);
    page::OfferStore();
    AnswerPage(true);
    page::ListenForPaste();
    page::OfferPointer();
}

WebHost::~WebHost() {
    ListenForInput(nullptr);
    page::SetWaitingForKey(false);
    AnswerPage(false);
}

bool WebHost::EnterGraphicsMode() {
    graphics_ = true;
    shown_.Forget();
    spoken_.clear();
    ShowGraphics(true);
    PresentIfChanged();
    return true;
}

void WebHost::LeaveGraphicsMode() {
    graphics_ = false;
    ShowGraphics(false);
}

HostAnswer WebHost::WaitForKey() {
    PresentIfChanged();
    if (FeedTyping()) return HostAnswer::Continue;
    page::SetWaitingForKey(true);
    while (GetMachine().keyboard.Empty()) {
        if (FeedTyping()) break;
        Yield(kRefreshMs);
        PresentIfChanged();
        SpeakWhenSettled();
    }
    page::SetWaitingForKey(false);
    return HostAnswer::Continue;
}

HostAnswer WebHost::BeforeMouseRead() {
    machine::MouseDriver& mouse = GetMachine().mouse;
    // What the last read's answer drew is shown before the next wait, pointer and status line together.
    PresentIfChanged();
    SpeakWhenSettled();
    FeedTyping();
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
        // Where the driver held it (its range may be smaller than the screen): the pad's next move
        // starts where the pointer shows.
        pointerX_ = mouse.X();
        pointerY_ = mouse.Y();
    }
    return HostAnswer::Continue;
}

ClockTime WebHost::ReadClock() {
    return ReadLocalClock();
}

void WebHost::Sleep(int milliseconds) {
    PresentIfChanged();
    Yield(milliseconds > 0 ? milliseconds : 0);
    PresentIfChanged();
    SpeakWhenSettled();
}

void WebHost::Bell() {
    page::RingBell();
}

void WebHost::Note(std::string_view text) {
    page::Note(("Brenix: " + std::string(text)).c_str());
}

void WebHost::TextOutput(std::string_view cp437) {
    std::string utf8;
    for (const char c : cp437) {
        const auto code = static_cast<uint8_t>(c);
        // Control characters keep their meaning on the page's text screen.
        if (code == '\n' || code == '\r' || code == '\t') {
            utf8 += c;
        } else {
            AppendUtf8(utf8, code);
        }
    }
    page::ShowTerminalText(utf8.c_str());
}

void WebHost::PresentIfChanged() {
    if (!graphics_) return;
    const machine::Display& display = GetMachine().display;
    const machine::MouseDriver& mouse = GetMachine().mouse;
    const bool pointer = mouse.PointerVisible();
    if (!shown_.Differs(display, mouse)) return;
    PaintCanvasPixels(display.pixels, picture_);
    if (pointer) {
        hosts::DrawArrow(picture_.data(), kWidth, mouse.X(), mouse.Y(), CanvasColour(0), CanvasColour(15));
    }
    ShowCanvasPixels(picture_.data());
    shown_.Presented(display, mouse);
    changedAtMs_ = emscripten_get_now();
    unspoken_ = true;
}

void WebHost::Yield(int milliseconds) {
    emscripten_sleep(static_cast<unsigned>(milliseconds));
}

} // namespace brenix::web
