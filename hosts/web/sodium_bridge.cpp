// The password hashing of the web build: calls into the page's libsodium (WebAssembly), which the page
// has made ready before the program starts, as the global object brenixSodium.
#include <emscripten.h>

#include <cstring>

#include "hosts/web/sodium/sodium.h"

namespace {

EM_JS(int, JsSodiumReady, (), { return (typeof brenixSodium == 'object' && brenixSodium) ? 1 : 0; });

EM_JS(int, JsPwhashStr, (char* out, size_t outSize, const char* pass, size_t length, double ops, double mem),
      {
          try {
              const hash = brenixSodium.crypto_pwhash_str(HEAPU8.slice(pass, pass + length), ops, mem);
              const bytes = lengthBytesUTF8(hash);
              if (bytes + 1 > outSize) return -1;
              stringToUTF8(hash, out, outSize);
              return 0;
          } catch (e) {
              return -1;
          }
      });

EM_JS(int, JsPwhashVerify, (const char* hash, const char* pass, size_t length), {
    try {
        const password = HEAPU8.slice(pass, pass + length);
        return brenixSodium.crypto_pwhash_str_verify(UTF8ToString(hash), password) ? 0 : -1;
    } catch (e) {
        return -1;
    }
});

EM_JS(int, JsPwhashNeedsRehash, (const char* hash, double ops, double mem), {
    try {
        return brenixSodium.crypto_pwhash_str_needs_rehash(UTF8ToString(hash), ops, mem) ? 1 : 0;
    } catch (e) {
        return -1;
    }
});

EM_JS(void, JsRandomBytes, (unsigned char* buf, size_t size), {
    if (size > 0) HEAPU8.set(brenixSodium.randombytes_buf(size), buf);
});

} // namespace

extern "C" {

int sodium_init(void) {
    return JsSodiumReady() != 0 ? 0 : -1;
}

int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* passwd, unsigned long long passwdlen,
                      unsigned long long opslimit, size_t memlimit) {
    return JsPwhashStr(out, crypto_pwhash_STRBYTES, passwd, static_cast<size_t>(passwdlen),
                       static_cast<double>(opslimit), static_cast<double>(memlimit));
}

int crypto_pwhash_str_verify(const char* str, const char* passwd, unsigned long long passwdlen) {
    return JsPwhashVerify(str, passwd, static_cast<size_t>(passwdlen));
}

int crypto_pwhash_str_needs_rehash(const char* str, unsigned long long opslimit, size_t memlimit) {
    return JsPwhashNeedsRehash(str, static_cast<double>(opslimit), static_cast<double>(memlimit));
}

void randombytes_buf(void* buf, size_t size) {
    JsRandomBytes(static_cast<unsigned char*>(buf), size);
}

} // extern "C"
