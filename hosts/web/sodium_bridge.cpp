// The password hashing of the web build: the library's calls, answered by the page's Argon2 module
// (WebAssembly, loaded beside the page as the global object hashwasm) and the browser's random
// numbers. The strings are the library's own ("$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>", a
// 16-byte salt and a 32-byte hash, base64 without padding), so that an account file moves between
// the page and a native build. The hashing takes a while: the program waits for it as for a key.
#include <emscripten.h>

#include <cstring>
#include <string_view>

#include "hosts/web/argon2_string.h"
#include "hosts/web/sodium/sodium.h"

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// The page loads its Argon2 module once it is idle, or now, when the first password comes before that;
// where the module does not load, the page says so and this waits on.
EM_ASYNC_JS(int, JsHashingReady, (), {
    if (Module.brenixHashing) await Module.brenixHashing();
    return (typeof hashwasm == 'object' && hashwasm && typeof hashwasm.argon2id == 'function' &&
            typeof crypto == 'object' && typeof crypto.getRandomValues == 'function')
               ? 1
               : 0;
});

EM_ASYNC_JS(int, JsArgon2id,
            (char* out, size_t outSize, const char* pass, size_t length, const unsigned char* salt,
             size_t saltBytes, double passes, double memoryKiB, size_t hashBytes),
            {
                try {
                    const hash = await hashwasm.argon2id({
                        password : HEAPU8.slice(pass, pass + length),
                        salt : HEAPU8.slice(salt, salt + saltBytes),
                        parallelism : 1,
                        iterations : passes,
                        memorySize : memoryKiB,
                        hashLength : hashBytes,
                        outputType : 'encoded'
                    });
                    if (lengthBytesUTF8(hash) + 1 > outSize) return -1;
                    stringToUTF8(hash, out, outSize);
                    return 0;
                } catch (e) {
                    return -1;
                }
            });

EM_ASYNC_JS(int, JsArgon2Verify, (const char* hash, const char* pass, size_t length), {
    try {
        const matches = await hashwasm.argon2Verify(
            {password : HEAPU8.slice(pass, pass + length), hash : UTF8ToString(hash)});
        return matches ? 0 : -1;
    } catch (e) {
        return -1;
    }
});

EM_JS(void, JsRandomBytes, (unsigned char* buf, size_t size), {
    // getRandomValues fills at most 65536 bytes a call.
    for (let at = 0; at < size; at += 65536)
        crypto.getRandomValues(HEAPU8.subarray(buf + at, buf + Math.min(size, at + 65536)));
});

} // namespace

extern "C" {

int sodium_init(void) {
    return JsHashingReady() != 0 ? 0 : -1;
}

int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* passwd, unsigned long long passwdlen,
                      unsigned long long opslimit, size_t memlimit) {
    // The library's own limits on what it hashes.
    if (opslimit < 1 || opslimit > 0xFFFFFFFFULL || memlimit < 8192 || memlimit / 1024 > 0xFFFFFFFFULL ||
        passwdlen > 0xFFFFFFFFULL)
        return -1;
    unsigned char salt[kSaltBytes];
    randombytes_buf(salt, sizeof salt);
    std::memset(out, 0, crypto_pwhash_STRBYTES);
    return JsArgon2id(out, crypto_pwhash_STRBYTES, passwd, static_cast<size_t>(passwdlen), salt, sizeof salt,
                      static_cast<double>(opslimit), static_cast<double>(memlimit / 1024), kHashBytes);
}

int crypto_pwhash_str_verify(const char* str, const char* passwd, unsigned long long passwdlen) {
    // What the library cannot read it refuses without hashing anything.
    if (passwdlen > 0xFFFFFFFFULL || !brenix::web::ReadArgon2String(std::string_view(str))) return -1;
    return JsArgon2Verify(str, passwd, static_cast<size_t>(passwdlen));
}

int crypto_pwhash_str_needs_rehash(const char* str, unsigned long long opslimit, size_t memlimit) {
    return brenix::web::Argon2NeedsRehash(std::string_view(str), opslimit, memlimit);
}

void randombytes_buf(void* buf, size_t size) {
    JsRandomBytes(static_cast<unsigned char*>(buf), size);
}

} // extern "C"
