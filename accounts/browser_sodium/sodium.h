// The few password-hashing calls the accounts make, for the web build: the same names and values as
// the native library's, answered by the page's Argon2 module and the browser (sodium_bridge.cpp).
#pragma once

#include <cstddef>

#define crypto_pwhash_OPSLIMIT_INTERACTIVE 2ULL
#define crypto_pwhash_MEMLIMIT_INTERACTIVE 67108864U
#define crypto_pwhash_OPSLIMIT_SENSITIVE 4ULL
#define crypto_pwhash_MEMLIMIT_MODERATE 268435456U
#define crypto_pwhash_STRBYTES 128U

// NOLINTBEGIN(readability-identifier-naming): the library's own names
extern "C" {
int sodium_init(void);
int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* passwd, unsigned long long passwdlen,
                      unsigned long long opslimit, size_t memlimit);
int crypto_pwhash_str_verify(const char* str, const char* passwd, unsigned long long passwdlen);
int crypto_pwhash_str_needs_rehash(const char* str, unsigned long long opslimit, size_t memlimit);
void randombytes_buf(void* buf, size_t size);
}
// NOLINTEND(readability-identifier-naming)
