// What a window manager does to a program's window, for the tests that have no window manager.
#pragma once

#include <string>

namespace brenix::gui {

// What a window manager does when the user clicks the window's close button: asks the program,
// through the WM_DELETE_WINDOW protocol, to close its window itself. False when it could not be sent.
bool AskToClose(const std::string& display, const std::string& window);

} // namespace brenix::gui
