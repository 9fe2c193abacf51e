// The player page's calls (player.html): the recordings it is given, its clock and its line, its
// folder's font, and its start (player_bridge.js).
#include <emscripten.h>
#include <page_bridge.h>

namespace {

EM_ASYNC_JS(char*, JsNextScript, (char** name), { return await bridgeNextScript(name); });
EM_ASYNC_JS(void, JsPlayerTurn, (int milliseconds), { await Module.brenixPlayerTurn(milliseconds); });
EM_JS(int, JsStepMs, (), { return Module.brenixStepMs; });
EM_JS(void, JsPlayerSays, (const char* text), {
    if (Module.brenixPlayerSays) Module.brenixPlayerSays(UTF8ToString(text));
});
EM_JS(void, JsPutFont, (const char* folder), { bridgePutFont(UTF8ToString(folder)); });
EM_JS(void, JsPlayerStarted, (), {
    if (Module.brenixIdle) Module.brenixIdle(false);
});

} // namespace

namespace brenix::page {

char* NextScript(char** name) {
    return JsNextScript(name);
}

void PlayerTurn(int milliseconds) {
    JsPlayerTurn(milliseconds);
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

void PlayerStarted() {
    JsPlayerStarted();
}

} // namespace brenix::page
