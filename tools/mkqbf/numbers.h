// Whole decimal numbers as mkqbf's options and BDF sources write them.
#pragma once

#include <charconv>
#include <string_view>

namespace brenix::mkqbf {

// The value of a text that is one decimal number and nothing else.
inline bool ParseInt(std::string_view text, long& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace brenix::mkqbf
