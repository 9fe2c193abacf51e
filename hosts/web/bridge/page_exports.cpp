// What the page may call in the program, each answered by the call the program set.
#include <emscripten.h>
#include <page_bridge.h>

namespace {

// A non-null `to` is the one thing the exports test before calling through, so whoever sets it
// sets the call pointers with it, as WebHost::AnswerPage does.
brenix::page::PageCalls answers;
void (*stopRecording)() = nullptr;

} // namespace

namespace brenix::page {

// The struct is copied whole, so the caller's may be a local; the object behind `to` must live
// until another set replaces it.
void AnswerPage(const PageCalls& calls) {
    answers = calls;
}

void AnswerStopRecording(void (*stop)()) {
    stopRecording = stop;
}

} // namespace brenix::page

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixPaste(const char* utf8) {
    if (answers.to != nullptr && utf8 != nullptr) answers.paste(answers.to, utf8);
}

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixPointerAt(double x, double y, double width, double height) {
    if (answers.to != nullptr) answers.pointerAt(answers.to, x, y, width, height);
}

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixPointerBy(int dx, int dy) {
    if (answers.to != nullptr) answers.pointerBy(answers.to, dx, dy);
}

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixButton(int button, int down) {
    if (answers.to != nullptr) answers.button(answers.to, button, down != 0);
}

// The text belongs to the answering side: WebHost keeps it in one static string, which the next
// call overwrites, so the page copies it first.
extern "C" EMSCRIPTEN_KEEPALIVE const char* BrenixScreenText() {
    return answers.to != nullptr ? answers.screenText(answers.to) : "";
}

// The size is zeroed first, so with nobody answering the page reads an empty picture. PNG data
// holds zero bytes, so its length cannot come from a terminator.
extern "C" EMSCRIPTEN_KEEPALIVE const char* BrenixPicturePng(size_t* size) {
    *size = 0;
    return answers.to != nullptr ? answers.picturePng(answers.to, size) : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixStopRecording() {
    if (stopRecording != nullptr) stopRecording();
}
