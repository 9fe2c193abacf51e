// The user's Brenix folder, where `brenix` runs unless told to run in the current folder:
// $XDG_DATA_HOME/brenix, else ~/.local/share/brenix. It is made where it is missing (readable by the
// user alone), entered, and checked as the folder it is in: the user's own, a folder, no link, and
// written by no one else, since anyone who could write there could plant an account. It is given the
// shipped label font where it has none, or one that cannot be read as a label font (which is kept
// beside it as system2.qbf.damaged, never deleted).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace brenix::run {

// Makes the process's current folder the user's Brenix folder, set up as above, and returns its
// path. What it did that the user should know (a font restored) is added to `notes`. On
// failure nothing has been run and the error says what is wrong and what to do.
Result<std::string> EnterBrenixFolder(std::vector<std::string>& notes);

} // namespace brenix::run
