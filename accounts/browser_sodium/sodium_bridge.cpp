// The password hashing of the web build: the library's calls, answered by the page's Argon2 module
// (WebAssembly, loaded beside the page as the global object hashwasm) and the browser's random
// numbers. The strings are the library's own ("$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>", a
// 16-byte salt and a 32-byte hash, base64 without padding), so that an account file moves between
// the page and a native build. The hashing takes a while: the program waits for it as for a key.
#include <page_bridge.h>

#include <cstring>
#include <string_view>

#include "accounts/browser_sodium/argon2_string.h"
#include "accounts/browser_sodium/sodium.h"

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

} // namespace

extern "C" {

int sodium_init(void) {
    return brenix::page::HashingReady() ? 0 : -1;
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
    const size_t memoryKiB = memlimit / 1024; // Argon2 counts its memory in whole KiB
    return brenix::page::Argon2id(out, crypto_pwhash_STRBYTES, passwd, static_cast<size_t>(passwdlen), salt,
                                  sizeof salt, static_cast<double>(opslimit), static_cast<double>(memoryKiB),
                                  kHashBytes);
}

int crypto_pwhash_str_verify(const char* str, const char* passwd, unsigned long long passwdlen) {
    // What the library cannot read it refuses without hashing anything.
    if (passwdlen > 0xFFFFFFFFULL || !brenix::ReadArgon2String(std::string_view(str))) return -1;
    return brenix::page::Argon2Verify(str, passwd, static_cast<size_t>(passwdlen));
}

int crypto_pwhash_str_needs_rehash(const char* str, unsigned long long opslimit, size_t memlimit) {
    return brenix::Argon2NeedsRehash(std::string_view(str), opslimit, memlimit);
}

void randombytes_buf(void* buf, size_t size) {
    brenix::page::RandomBytes(static_cast<unsigned char*>(buf), size);
}

} // extern "C"
