// The program's data items: the mouse routine's 57 bytes as hexadecimal text, in four lines.
#pragma once

#include <array>
#include <string_view>

namespace brenix {

extern const std::array<std::string_view, 4> kMouseCodeTable;

} // namespace brenix
