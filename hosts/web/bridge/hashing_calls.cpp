// The calls to the page's Argon2 module and the browser's random numbers, for the password hashing
// (page_bridge.js).
#include <emscripten.h>
#include <page_bridge.h>

namespace {

// The C++ caller is suspended until the promise settles, and whatever the bridge resolves to
// crosses back as plain 1 or 0.
EM_ASYNC_JS(int, JsHashingReady, (), { return (await bridgeHashingReady()) ? 1 : 0; });
// Pointers arrive in the script as bare addresses in the program's memory, so `out`, `pass` and
// `salt` must stay valid until the awaited call ends.
EM_ASYNC_JS(int, JsArgon2id,
            (char* out, size_t outSize, const char* pass, size_t length, const unsigned char* salt,
             size_t saltBytes, double passes, double memoryKiB, size_t hashBytes),
            {
                return await bridgeArgon2id(out, outSize, pass, length, salt, saltBytes, passes, memoryKiB,
                                            hashBytes);
            });
// Only `hash` becomes a JavaScript string, so it must end in a NUL; `pass` goes as address and
// length.
EM_ASYNC_JS(int, JsArgon2Verify, (const char* hash, const char* pass, size_t length),
            { return await bridgeArgon2Verify(UTF8ToString(hash), pass, length); });
// Not an async call: it returns without suspending the program.
EM_JS(void, JsRandomBytes, (unsigned char* buffer, size_t size), { bridgeRandomBytes(buffer, size); });

} // namespace

namespace brenix::page {

bool HashingReady() {
    return JsHashingReady() != 0;
}

int Argon2id(char* out, size_t outSize, const char* pass, size_t length, const unsigned char* salt,
             size_t saltBytes, double passes, double memoryKiB, size_t hashBytes) {
    return JsArgon2id(out, outSize, pass, length, salt, saltBytes, passes, memoryKiB, hashBytes);
}

int Argon2Verify(const char* hash, const char* pass, size_t length) {
    return JsArgon2Verify(hash, pass, length);
}

void RandomBytes(unsigned char* buffer, size_t size) {
    JsRandomBytes(buffer, size);
}

} // namespace brenix::page
