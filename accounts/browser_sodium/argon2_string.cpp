/*
 * Reads the text form of an Argon2 hash and tells whether it was made with given passes and
 * memory; nothing is hashed here. ReadArgon2String walks the text from left to right through one
 * string_view: its helpers check the front and cut off what they accept, so their calls must
 * follow the order of the parts. A part that does not fit ends the reading with no result.
 * Argon2NeedsRehash compares what was read with the caller's limits.
 */
#include "accounts/browser_sodium/argon2_string.h"

#include <limits>

namespace brenix {
namespace {

constexpr size_t kStringBytes = 128; // crypto_pwhash_STRBYTES: the string and its ending zero
constexpr uint32_t kVersion = 0x13;  // Argon2 1.3, written "v=19"
// Argon2's bounds on a string's parameters.
constexpr size_t kMinHashBytes = 16;
constexpr size_t kMinSaltBytes = 8;
constexpr uint32_t kMinMemoryKiB = 8;
constexpr uint32_t kMaxLanes = 0xFFFFFF;

bool Take(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A decimal number without sign or leading zero that fits 32 bits.
std::optional<uint32_t> TakeDecimal(std::string_view& text) {
    uint64_t value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
        // Checked at each digit, so value never exceeds 32 bits before the next multiplication and
        // the 64-bit sum cannot overflow: "4294967296" is refused at its last digit.
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        ++digits;
    }
    if (digits == 0 || (text[0] == '0' && digits > 1)) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<uint32_t>(value);
}

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Unpadded base64 up to the first character that is no digit of it: the number of bytes, or nothing
// where a last partial group is one digit long or leaves bits set.
std::optional<size_t> TakeBase64(std::string_view& text) {
    uint32_t bits = 0;
    int pending = 0;
    size_t bytes = 0;
    size_t used = 0;
    for (; used < text.size(); ++used) {
        const int digit = Base64Digit(text[used]);
        if (digit < 0) break;
        // The mask keeps the newest 24 bits, more than the 6 that can be pending after a round.
        bits = (bits << 6 | static_cast<uint32_t>(digit)) & 0xFFFFFF;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            ++bytes;
        }
    }
    // Six pending bits mean a lone last digit, which makes no byte. A 16-byte salt is 22 digits,
    // 132 bits: the 4 left over must be zero, so that each byte sequence has one spelling only. An
    // empty part passes as 0 bytes and falls to the minimum sizes in ReadArgon2String.
    if (pending > 4 || (bits & ((1u << pending) - 1)) != 0) return std::nullopt;
    text.remove_prefix(used);
    return bytes;
}

} // namespace

std::optional<Argon2Parameters> ReadArgon2String(std::string_view text) {
    Argon2Parameters read;
    if (Take(text, "$argon2id$")) {
        read.argon2id = true;
    } else if (Take(text, "$argon2i$")) {
        read.argon2id = false;
    } else {
        return std::nullopt;
    }
    // Each part in its order: "v=19$m=M,t=T,p=P$SALT$HASH", and nothing after it.
    if (!Take(text, "v=")) return std::nullopt;
    const std::optional<uint32_t> version = TakeDecimal(text);
    if (!version || *version != kVersion || !Take(text, "$m=")) return std::nullopt;
    const std::optional<uint32_t> memory = TakeDecimal(text);
    if (!memory || !Take(text, ",t=")) return std::nullopt;
    const std::optional<uint32_t> passes = TakeDecimal(text);
    if (!passes || !Take(text, ",p=")) return std::nullopt;
    const std::optional<uint32_t> lanes = TakeDecimal(text);
    if (!lanes || !Take(text, "$")) return std::nullopt;
    const std::optional<size_t> salt = TakeBase64(text);
    if (!salt || !Take(text, "$")) return std::nullopt;
    const std::optional<size_t> hash = TakeBase64(text);
    if (!hash || !text.empty()) return std::nullopt;
    read.memoryKiB = *memory;
    read.passes = *passes;
    read.lanes = *lanes;
    read.saltBytes = *salt;
    read.hashBytes = *hash;
    if (read.hashBytes < kMinHashBytes || read.saltBytes < kMinSaltBytes) return std::nullopt;
    if (read.lanes < 1 || read.lanes > kMaxLanes || read.passes < 1) return std::nullopt;
    // Each lane needs 8 KiB: m=15,p=2 is refused, as 15 / 8 gives 1, less than 2.
    if (read.memoryKiB < kMinMemoryKiB || read.memoryKiB / 8 < read.lanes) return std::nullopt;
    return read;
}

int Argon2NeedsRehash(std::string_view text, unsigned long long opslimit, size_t memlimit) {
    const size_t memoryKiB = memlimit / 1024;
    if (opslimit > std::numeric_limits<uint32_t>::max() || memoryKiB > std::numeric_limits<uint32_t>::max() ||
        text.size() >= kStringBytes) {
        return -1;
    }
    const std::optional<Argon2Parameters> read = ReadArgon2String(text);
    if (!read) return -1;
    // Memory is compared in whole KiB, so a memlimit of 67108864 matches m=65536. A dearer hash
    // gives 1 just as a cheaper one does.
    return read->passes != opslimit || read->memoryKiB != memoryKiB ? 1 : 0;
}

} // namespace brenix
