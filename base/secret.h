// Strings that hold secrets (typed hidden lines, passwords, what a password hash is made from). Every
// byte such a string ever held is overwritten before its memory is given back: the allocator wipes each
// block it frees over its whole size, and the string wipes its inline buffer when it goes. So a secret
// leaves nothing behind however its scope is left, an unwinding end of the program included.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brenix {

// Overwrites `size` bytes at `bytes` in a way the compiler cannot leave out.
void WipeBytes(void* bytes, size_t size) noexcept;

template <class T> struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U> WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* block, size_t n) noexcept {
        WipeBytes(block, n * sizeof(T));
        std::allocator<T>().deallocate(block, n);
    }

    template <class U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecretBase = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

class SecretString : public SecretBase {
public:
    using SecretBase::SecretBase;
    SecretString() = default;
    explicit SecretString(std::string_view text) : SecretBase(text.data(), text.size()) {}
    SecretString(const SecretString&) = default;
    SecretString(SecretString&&) noexcept = default;
    SecretString& operator=(const SecretString&) = default;
    SecretString& operator=(SecretString&&) noexcept = default;
    ~SecretString() { Wipe(); }

    // Overwrites the whole buffer, not just the current text (an earlier, longer value may still stand
    // beyond it), and empties the string.
    void Wipe() noexcept {
        WipeBytes(data(), capacity());
        clear();
    }
};

// Takes a secret out of an ordinary string (one a library handed back), wiping that string's whole
// buffer.
SecretString TakeSecret(std::string& text);

} // namespace brenix
