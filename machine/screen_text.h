// Reads the text on the screen back from its pixels: what a person sees, without any record of what
// was written.
#pragma once

#include <string>
#include <vector>

#include "machine/display.h"

namespace brenix::machine {

// What a graphics cell that holds no character of the set (a window's frame, a button's edge, a
// picture) reads as: '?', which shows that something is drawn there, or a blank, as text copied out has
// it.
enum class NoCharacter { Question, Blank };

// One UTF-8 line per text row, trailing blanks cut. In the graphics mode an 8 x 16 cell that is a
// character of the set in colour 15 on colour 0 reads as that character, a cell of one colour as a
// blank, any other cell as `other` has it. In text mode the rows of the text screen.
std::vector<std::string> ReadScreenText(const Display& display, NoCharacter other = NoCharacter::Question);

// The same for one cell of the graphics screen (1-based row and column), as a code page 437 code, or
// nothing for a cell that is no character.
int ReadCell(const Display& display, int row, int column);

} // namespace brenix::machine
