// A failure that keeps the program from starting, told where the user started it: on standard error,
// and, where standard error is no terminal (a start from a desktop's menu, which shows no terminal),
// in a message box too, with the same words. Where there is no display for the box either, standard
// error alone tells it.
#pragma once

#include <string_view>

namespace brenix::window {

// The message box's title.
constexpr const char* kStartFailureTitle = "Brenix cannot start";

// Writes "brenix: TEXT" to standard error and, where standard error is no terminal, shows TEXT in a
// message box, returning once it is closed.
void ShowStartFailure(std::string_view text);

} // namespace brenix::window
