// The calls of the shell's pages (brenix.html, record.html) to the page: the folder prepared, the
// controls offered, the program's end shown, and the recording handed over (shell_page_bridge.js).
#include <emscripten.h>
#include <page_bridge.h>

namespace {

// The bridge functions are called untested, so the script that defines them must have run by now;
// the Module callbacks below are tested, and a page may leave them out. UTF8ToString copies the
// text, so the caller's buffer need only last for the call.
EM_JS(void, JsPrepareFolder, (const char* folder), { bridgePrepareFolder(UTF8ToString(folder)); });
EM_JS(void, JsOfferForgetAccounts, (const char* path), { bridgeOfferForgetAccounts(UTF8ToString(path)); });
EM_JS(void, JsOfferPictureAndCopy, (), {
    if (Module.brenixOfferPictureAndCopy) Module.brenixOfferPictureAndCopy();
});
EM_JS(void, JsOfferRecordingAndPlayer, (), { bridgeOfferRecordingAndPlayer(); });
EM_JS(void, JsProgramEnded, (const char* screen, int code), {
    if (Module.brenixEnded) Module.brenixEnded(UTF8ToString(screen), code);
});
// The choice of 1 or 0 is made in JavaScript, because a true value such as a non-empty word would
// turn into 0 on its way to an int.
EM_JS(int, JsRecordsWithSecrets, (), { return bridgeRecordsWithSecrets() ? 1 : 0; });
EM_JS(void, JsOfferRecording, (), {
    if (Module.brenixOfferRecording) Module.brenixOfferRecording(true);
});
// `error` goes over as a bare address, not as text: decoded, a null and an empty string would both
// become "", and the page could not tell them apart.
EM_JS(void, JsRecordingDone, (const char* path, const char* error),
      { bridgeRecordingDone(UTF8ToString(path), error); });

} // namespace

namespace brenix::page {

void PrepareFolder(const char* folder) {
    JsPrepareFolder(folder);
}

void OfferForgetAccounts(const char* accountsPath) {
    JsOfferForgetAccounts(accountsPath);
}

void OfferPictureAndCopy() {
    JsOfferPictureAndCopy();
}

void OfferRecordingAndPlayer() {
    JsOfferRecordingAndPlayer();
}

void ProgramEnded(const char* screen, int code) {
    JsProgramEnded(screen, code);
}

bool RecordsWithSecrets() {
    return JsRecordsWithSecrets() != 0;
}

void OfferRecording() {
    JsOfferRecording();
}

void RecordingDone(const char* path, const char* error) {
    JsRecordingDone(path, error);
}

} // namespace brenix::page
