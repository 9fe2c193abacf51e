// The calls to the page for the folder kept in the browser's database and for the browser's locks
// (page_bridge.js).
#include <emscripten.h>
#include <page_bridge.h>

namespace {

EM_JS(void, JsOfferStore, (), { bridgeOfferStore(); });
EM_ASYNC_JS(void, JsLoadFolder, (const char* folder), { await bridgeLoadFolder(UTF8ToString(folder)); });
EM_ASYNC_JS(void, JsStoreFiles, (), { await Module.brenixStoreFiles(); });
EM_ASYNC_JS(void, JsSeeStoredFile, (const char* path), {
    if (Module.brenixSeeStoredFile) await Module.brenixSeeStoredFile(UTF8ToString(path));
});
EM_ASYNC_JS(int, JsTakeLock, (const char* path, double waitMs),
            { return await bridgeTakeLock(UTF8ToString(path), waitMs); });
EM_JS(void, JsDropLock, (int id), { bridgeDropLock(id); });

} // namespace

namespace brenix::page {

void OfferStore() {
    JsOfferStore();
}

void LoadFolder(const char* folder) {
    JsLoadFolder(folder);
}

void StoreFiles() {
    JsStoreFiles();
}

void SeeStoredFile(const char* path) {
    JsSeeStoredFile(path);
}

int TakeLock(const char* path, double waitMs) {
    return JsTakeLock(path, waitMs);
}

void DropLock(int id) {
    JsDropLock(id);
}

} // namespace brenix::page
