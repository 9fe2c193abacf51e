/*
 * Defines mouseCode and the text of its bytes: three lines of 16 items, then one of 9.
 */
#include "mouse/mouse_code_table.h"

#include "mouse/mouse.h"

namespace brenix {

std::string mouseCode;

const std::array<std::string_view, 4> kMouseCodeTable = {
    " 55,89,E5,8B,5E,0C,8B,07,50,8B,5E,0A,8B,07,50,8B",
    " 5E,08,8B,0F,8B,5E,06,8B,17,5B,58,1E,07,CD,33,53",
    " 8B,5E,0C,89,07,58,8B,5E,0A,89,07,8B,5E,08,89,0F",
    " 8B,5E,06,89,17,5D,CA,08,00",
};

} // namespace brenix
