#include "base/secret.h"

#include <atomic>
#include <span>

namespace brenix {

void WipeBytes(void* bytes, size_t size) noexcept {
    // A volatile store is one the compiler must keep, even just before the memory is freed.
    const std::span<volatile unsigned char> wiped(static_cast<volatile unsigned char*>(bytes), size);
    for (volatile unsigned char& byte : wiped)
        byte = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

SecretString TakeSecret(std::string& text) {
    SecretString secret(std::string_view(text.data(), text.size()));
    WipeBytes(text.data(), text.capacity());
    text.clear();
    return secret;
}

} // namespace brenix
