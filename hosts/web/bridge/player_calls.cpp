// The player page's calls (player.html): the recordings it is given, its clock and its line, its
// folder's font, and its start (player_bridge.js).
#include <emscripten.h>
#include <page_bridge.h>

namespace {

// EM_ASYNC_JS holds the C++ caller here until the page's promise settles, while the browser goes
// on handling events. The page's function gets the addresses of `name` and `size` in the program's
// memory, so both must stay valid through the wait.
EM_ASYNC_JS(char*, JsNextScript, (char** name, int* size), { return await bridgeNextScript(name, size); });
EM_JS(void, JsPlayerOpened, (const char* name), { Module.brenixPlayerOpened(UTF8ToString(name)); });
EM_ASYNC_JS(void, JsPlayerTurn, (int milliseconds), { await Module.brenixPlayerTurn(milliseconds); });
EM_JS(int, JsPlayerWanted, (), { return Module.brenixPlayerWanted(); });
// Milliseconds with a fraction, counted from the page's own start and never running backwards:
// good for differences, not for the time of day.
EM_JS(double, JsNow, (), { return performance.now(); });
EM_JS(void, JsPlayerAt, (int inputLines), { Module.brenixPlayerAt(inputLines); });
EM_ASYNC_JS(int, JsPlayerEnded, (int count), { return await Module.brenixPlayerEnded(count); });
// Read afresh at each call, so the page may change it while playing. The int result drops a
// fraction (16.7 gives 16), and an unset value arrives as 0.
EM_JS(int, JsStepMs, (), { return Module.brenixStepMs; });
EM_JS(void, JsPlayerSays, (const char* text), {
    if (Module.brenixPlayerSays) Module.brenixPlayerSays(UTF8ToString(text));
});
EM_JS(void, JsPutFont, (const char* folder), { bridgePutFont(UTF8ToString(folder)); });
EM_JS(void, JsRemoveFolder, (const char* folder), { Module.brenixPlayerRemoveFolder(UTF8ToString(folder)); });
// JsWaitingForKey calls this same callback with no argument; the false is what tells the two
// apart.
EM_JS(void, JsPlayerStarted, (), {
    if (Module.brenixIdle) Module.brenixIdle(false);
});

} // namespace

namespace brenix::page {

char* NextScript(char** name, int* size) {
    return JsNextScript(name, size);
}

void PlayerOpened(const char* name) {
    JsPlayerOpened(name);
}

void PlayerTurn(int milliseconds) {
    JsPlayerTurn(milliseconds);
}

double Now() {
    return JsNow();
}

int PlayerWanted() {
    return JsPlayerWanted();
}

void PlayerAt(int inputLines) {
    JsPlayerAt(inputLines);
}

int PlayerEnded(int count) {
    return JsPlayerEnded(count);
}

int StepMs() {
    return JsStepMs();
}

void PlayerSays(const char* text) {
    JsPlayerSays(text);
}

void PutFont(const char* folder) {
    JsPutFont(folder);
}

void RemoveFolder(const char* folder) {
    JsRemoveFolder(folder);
}

void PlayerStarted() {
    JsPlayerStarted();
}

} // namespace brenix::page
