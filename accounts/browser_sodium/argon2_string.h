// The encoded Argon2 string the accounts store ("$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>"), read
// as the native hashing library reads it, so that the page takes and refuses exactly the strings a
// native build does. Plain C++: tested natively beside the library itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brenix {

struct Argon2Parameters {
    bool argon2id = true; // else Argon2i
    uint32_t memoryKiB = 0;
    uint32_t passes = 0;
    uint32_t lanes = 0;
    size_t saltBytes = 0;
    size_t hashBytes = 0;
};

// The parameters of an Argon2id or Argon2i string, or nothing for a string that is none: another
// variant or version, a malformed number or base64 part, parameters out of Argon2's range, or a
// string of 128 bytes or more.
std::optional<Argon2Parameters> ReadArgon2String(std::string_view text);

// crypto_pwhash_str_needs_rehash's answer: 1 when the string asks for other passes or memory than
// `opslimit` and `memlimit` (bytes), 0 when the same, -1 when it is no string the library reads.
int Argon2NeedsRehash(std::string_view text, unsigned long long opslimit, size_t memlimit);

} // namespace brenix
