// The calls to the page around the screen: the frame, the text screen, the bell, the read-out and the
// notes, the phone keyboard's and the pointer's controls, and the paste. Each hands its arguments to
// the page's callback, where the page has one, or to page_bridge.js.
#include <emscripten.h>
#include <page_bridge.h>

namespace {

EM_JS(void, JsShowFrame, (const uint32_t* rgba, int width, int height), {
    if (Module.brenixShowFrame) Module.brenixShowFrame(HEAPU8.subarray(rgba, rgba + width * height * 4));
});
EM_JS(void, JsShowGraphics, (int on), {
    if (Module.brenixShowGraphics) Module.brenixShowGraphics(!!on);
});
EM_JS(void, JsTerminalText, (const char* utf8), {
    if (Module.brenixTerminal) Module.brenixTerminal(UTF8ToString(utf8));
});
EM_JS(void, JsRingBell, (), {
    if (Module.brenixBell) Module.brenixBell();
});
EM_JS(void, JsSpeak, (const char* lines), {
    if (Module.brenixSpeak) Module.brenixSpeak(UTF8ToString(lines).split('\n'));
});
EM_JS(void, JsNote, (const char* text), {
    if (Module.brenixNote) Module.brenixNote(UTF8ToString(text));
});
// The first wait is where the page may fetch what it needs only later.
EM_JS(void, JsWaitingForKey, (int waiting), {
    Module.brenixWaitsForKey = !!waiting;
    if (waiting && Module.brenixIdle) Module.brenixIdle();
});
EM_JS(void, JsOfferPointer, (), {
    if (Module.brenixOfferPointer) Module.brenixOfferPointer();
});
EM_JS(void, JsListenForPaste, (), { bridgeListenForPaste(); });

} // namespace

namespace brenix::page {

void ShowFrame(const uint32_t* rgba, int width, int height) {
    JsShowFrame(rgba, width, height);
}

void ShowGraphics(bool on) {
    JsShowGraphics(on ? 1 : 0);
}

void ShowTerminalText(const char* utf8) {
    JsTerminalText(utf8);
}

void RingBell() {
    JsRingBell();
}

void Speak(const char* lines) {
    JsSpeak(lines);
}

void Note(const char* text) {
    JsNote(text);
}

void SetWaitingForKey(bool waiting) {
    JsWaitingForKey(waiting ? 1 : 0);
}

void OfferPointer() {
    JsOfferPointer();
}

void ListenForPaste() {
    JsListenForPaste();
}

} // namespace brenix::page
