// A selection is read as the ICCCM has a requestor read it: converted to UTF8_STRING (or, where the
// owner offers no UTF-8, to STRING, which is Latin-1) into a property of a window of our own; a text
// too large for one property comes as INCR, and then in pieces, each fetched and deleted as it comes,
// until an empty one. The connection is a second one of the window's own, so that the video library's
// events stay where they are.
#include "hosts/window/x_selection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <chrono>
#include <climits>
#include <optional>

#include "hosts/window/x_display.h"

namespace brenix::window {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

using Clock = std::chrono::steady_clock;

Atom SelectionAtom(::Display* display, XSelection which) {
    return which == XSelection::Primary ? XA_PRIMARY : XInternAtom(display, "CLIPBOARD", False);
}

const char* SelectionName(XSelection which) {
    return which == XSelection::Primary ? "the selection" : "the clipboard";
}

// A connection, and a window on it that takes the selection's text, gone with the object.
class Requestor {
public:
    explicit Requestor(const char* displayName) : display_(XOpenDisplay(displayName)) {
        if (display_ == nullptr) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // Before anything is asked: the pieces of a large text are announced as new values.
        XSelectInput(display_, window_, PropertyChangeMask);
        property_ = XInternAtom(display_, "BRENIX_PASTE", False);
    }
    ~Requestor() {
        if (display_ == nullptr) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    Requestor(const Requestor&) = delete;
    Requestor& operator=(const Requestor&) = delete;

    ::Display* Connection() const { return display_; }
    Window Self() const { return window_; }
    Atom Property() const { return property_; }

    // Waits until an event of `type` for the window comes that `wanted` accepts, for as long as the
    // owner may take. False when none came in time.
    template <class Wanted> bool WaitFor(int type, XEvent& event, Wanted wanted) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kSelectionWaitSeconds);
        for (;;) {
            while (XCheckTypedWindowEvent(display_, window_, type, &event) == True) {
                if (wanted(event)) return true;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&connection, 1, static_cast<int>(left));
        }
    }

private:
    ::Display* display_;
    Window window_ = None;
    Atom property_ = None;
};

// One property's value, taken off the window (deleted, as the owner of a large text waits for).
struct PropertyValue {
    Atom type = None; // None: there was no such property
    SecretString bytes;
};

PropertyValue TakeProperty(Requestor& requestor) {
    PropertyValue value;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The whole value at once: its length counts 32-bit units.
    if (XGetWindowProperty(requestor.Connection(), requestor.Self(), requestor.Property(), 0, LONG_MAX / 4,
                           True, AnyPropertyType, &type, &format, &items, &after, &data) != Success)
        return value;
    value.type = type;
    if (data != nullptr) {
        const size_t bytes = items * static_cast<size_t>(format == 8 ? 1 : format == 16 ? 2 : 4);
        if (format == 8) value.bytes.assign(reinterpret_cast<const char*>(data), bytes);
        WipeBytes(data, bytes); // it may be a password
        XFree(data);
    }
    return value;
}

// Latin-1, as STRING is, in UTF-8.
SecretString Utf8FromLatin1(const SecretString& latin1) {
    SecretString utf8;
    utf8.reserve(latin1.size() * 2);
    for (const char ch : latin1) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 0x80) {
            utf8 += ch;
        } else {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

XSelectionText Failure(std::string why) {
    XSelectionText failed;
    failed.outcome = XSelectionText::Outcome::Failed;
    failed.why = std::move(why);
    return failed;
}

// The text as the owner gives it in `target`, or nothing where it refuses that target.
std::optional<XSelectionText> Convert(Requestor& requestor, XSelection which, Atom target) {
    ::Display* display = requestor.Connection();
    const std::string name = SelectionName(which);
    const std::string owner = "the program that holds " + name;
    XConvertSelection(display, SelectionAtom(display, which), target, requestor.Property(), requestor.Self(),
                      CurrentTime);
    XEvent event;
    if (!requestor.WaitFor(SelectionNotify, event, [](const XEvent&) { return true; })) {
        return Failure("cannot paste: " + owner + " did not answer within " +
                       std::to_string(kSelectionWaitSeconds) + " seconds (try again, or copy it again)");
    }
    if (event.xselection.property == None) return std::nullopt;

    PropertyValue value = TakeProperty(requestor);
    XSelectionText read;
    read.outcome = XSelectionText::Outcome::Read;
    if (value.type != XInternAtom(display, "INCR", False)) {
        if (value.type == None) return std::nullopt;
        read.text = std::move(value.bytes);
    } else {
        // The owner sends the pieces once the INCR property is gone (taken above), each as a new value
        // of the property, and an empty one at the end. A new value found gone was taken already.
        for (;;) {
            const Atom property = requestor.Property();
            const bool came = requestor.WaitFor(PropertyNotify, event, [&](const XEvent& e) {
                return e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            });
            if (!came) {
                return Failure("cannot paste: " + owner + " stopped sending it after " +
                               std::to_string(read.text.size()) + " bytes (copy it again)");
            }
            PropertyValue piece = TakeProperty(requestor);
            if (piece.type == None) continue;
            if (piece.bytes.empty()) break;
            read.text += piece.bytes;
        }
    }
    if (target == XA_STRING) read.text = Utf8FromLatin1(read.text);
    return read;
}

} // namespace

XSelectionText ReadXSelection(SDL_Window* window, XSelection which, unsigned long ours) {
    ::Display* windowDisplay = XHandlesOf(window).display;
    if (windowDisplay == nullptr) return {};
    const std::string name = SelectionName(which);
    Requestor requestor(XDisplayString(windowDisplay));
    ::Display* display = requestor.Connection();
    if (display == nullptr)
        return Failure("cannot paste: cannot open a connection to the X display to read " + name);
    const Window owner = XGetSelectionOwner(display, SelectionAtom(display, which));
    if (owner == None) {
        return Failure(
            "nothing to paste: no program holds " + name +
            (which == XSelection::Primary ? " (select some text first)" : " (copy some text first)"));
    }
    if (ours != 0 && owner == ours) {
        XSelectionText own;
        own.outcome = XSelectionText::Outcome::Ours;
        return own;
    }
    for (const Atom target : {XInternAtom(display, "UTF8_STRING", False), XA_STRING}) {
        if (std::optional<XSelectionText> read = Convert(requestor, which, target)) {
            if (read->outcome == XSelectionText::Outcome::Read && read->text.empty())
                return Failure("nothing to paste: " + name + " is empty");
            return std::move(*read);
        }
    }
    return Failure("cannot paste: the program that holds " + name + " offers it in no text form");
}

unsigned long XSelectionOwner(SDL_Window* window, XSelection which) {
    ::Display* display = XHandlesOf(window).display;
    if (display == nullptr) return 0;
    // On the video library's own connection, after what it has asked: the answer sees its selection.
    return XGetSelectionOwner(display, SelectionAtom(display, which));
}

#else

XSelectionText ReadXSelection(SDL_Window*, XSelection, unsigned long) {
    return {};
}

unsigned long XSelectionOwner(SDL_Window*, XSelection) {
    return 0;
}

#endif

} // namespace brenix::window
