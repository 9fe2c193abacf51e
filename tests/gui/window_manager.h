// What a window manager does to a program's window, for the tests that have no window manager.
#pragma once

#include <memory>
#include <string>

namespace brenix::gui {

// What a window manager does when the user clicks the window's close button: asks the program,
// through the WM_DELETE_WINDOW protocol, to close its window itself. False when it could not be sent.
bool AskToClose(const std::string& display, const std::string& window);

// Another program on the desktop that takes the clipboard and refuses every form it is asked for (as
// one that holds a picture refuses text), until the object goes.
class RefusingClipboardOwner {
public:
    explicit RefusingClipboardOwner(const std::string& display);
    ~RefusingClipboardOwner();
    RefusingClipboardOwner(const RefusingClipboardOwner&) = delete;
    RefusingClipboardOwner& operator=(const RefusingClipboardOwner&) = delete;

    // Whether it holds the clipboard.
    bool Holds() const;
    // How many requests it has refused.
    int Refused() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace brenix::gui
