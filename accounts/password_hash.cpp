#include "accounts/password_hash.h"

#include <sodium.h>

#include <array>
#include <optional>
#include <thread>

#include "base/secret.h"

namespace brenix {
namespace {

static_assert(kMaxHashText == crypto_pwhash_STRBYTES - 1);

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Made once per process by PrepareDummyHash, with the time the making took.
std::string dummyHash;
std::chrono::steady_clock::duration dummyTime{};

const char* Bytes(std::string_view text) {
    return text.empty() ? "" : text.data();
}

// The cost a hash string asks for: memory in KiB, passes and lanes.
struct HashCost {
    unsigned long long memoryKiB = 0;
    unsigned long long passes = 0;
    unsigned long long lanes = 0;
};

std::optional<HashCost> CostOf(std::string_view hash) {
    HashCost cost;
    bool seen[3] = {false, false, false};
    size_t at = 0;
    while ((at = hash.find('$', at)) != std::string_view::npos) {
        ++at;
        if (hash.substr(at, 2) != "m=") continue;
        const std::string_view params = hash.substr(at, hash.find('$', at) - at);
        size_t i = 0;
        while (i < params.size()) {
            const char key = params[i];
            if (i + 1 >= params.size() || params[i + 1] != '=') return std::nullopt;
            i += 2;
            unsigned long long value = 0;
            size_t digits = 0;
            while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
                if (++digits > 12) return std::nullopt;
                value = value * 10 + static_cast<unsigned>(params[i++] - '0');
            }
            if (digits == 0) return std::nullopt;
            const int slot = key == 'm' ? 0 : key == 't' ? 1 : key == 'p' ? 2 : -1;
            if (slot < 0) return std::nullopt;
            (slot == 0 ? cost.memoryKiB : slot == 1 ? cost.passes : cost.lanes) = value;
            seen[slot] = true;
            if (i < params.size() && params[i++] != ',') return std::nullopt;
        }
        if (seen[0] && seen[1] && seen[2]) return cost;
        return std::nullopt;
    }
    return std::nullopt;
}

// The work a hash string asks for is read from the file itself: a damaged or hostile line must not
// make the login run for hours or take gigabytes. Lines asking for more than the sensitive limits
// are damaged lines (far above what this system writes).
bool HashCostWithinLimits(std::string_view hash) {
    const std::optional<HashCost> cost = CostOf(hash);
    return cost && cost->passes <= crypto_pwhash_OPSLIMIT_SENSITIVE &&
           cost->memoryKiB * 1024 <= crypto_pwhash_MEMLIMIT_MODERATE && cost->lanes == 1;
}

} // namespace

bool StartHashing() {
    static const bool started = sodium_init() >= 0;
    return started;
}

Result<std::string> MakePasswordHash(std::string_view password) {
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), Bytes(password), password.size(), kOpsLimit, kMemLimit) != 0)
        return Error{"not enough memory to hash the password", ENOMEM};
    return std::string(out.data());
}

bool VerifyPasswordHash(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), Bytes(password), password.size()) == 0;
}

bool IsUsableHash(std::string_view hash) {
    if (hash.empty() || hash.size() > kMaxHashText || hash.find('\0') != std::string_view::npos) return false;
    // -1 means the string is no hash the library can read; 1 (other limits, or Argon2i) still verifies.
    const std::string text(hash);
    return crypto_pwhash_str_needs_rehash(text.c_str(), kOpsLimit, kMemLimit) != -1 &&
           HashCostWithinLimits(hash);
}

bool NeedsNewHash(const std::string& hash) {
    return crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) == 1;
}

bool PrepareDummyHash() {
    if (!dummyHash.empty()) return true;
    if (!StartHashing()) return false;
    // A random password that is thrown away: nothing can match the hash.
    std::array<char, 32> secret{};
    randombytes_buf(secret.data(), secret.size());
    const auto start = std::chrono::steady_clock::now();
    Result<std::string> made = MakePasswordHash(std::string_view(secret.data(), secret.size()));
    dummyTime = std::chrono::steady_clock::now() - start;
    WipeBytes(secret.data(), secret.size());
    if (!made) return false;
    dummyHash = std::move(made).value();
    return true;
}

void SpendVerifyTime(std::string_view password) {
    if (PrepareDummyHash()) static_cast<void>(VerifyPasswordHash(dummyHash, password));
}

void SpendRestOfVerifyTime(std::chrono::steady_clock::time_point start) {
    std::this_thread::sleep_until(start + dummyTime);
}

} // namespace brenix
