// The page's keys and pointer, as the web host takes them between two steps of the program: keys
// typed into the keyboard (behind what a paste has still to type), the pointer at a place of the
// screen or moved by the pad, its buttons, and the pointer keys.
#include <algorithm>
#include <cmath>
#include <optional>

#include "hosts/web/browser_keys.h"
#include "hosts/web/web_host.h"

namespace brenix::web {

void WebHost::KeyDown(std::string_view key, std::string_view code, bool ctrl, bool alt) {
    const PcKeys pressed = KeysFromBrowser({key, code, ctrl, alt});
    for (const machine::KeyCode pcKey : pressed.keys) {
        GiveKey(pcKey);
    }
    for (int i = 0; i < pressed.unknown; ++i) {
        Bell();
    }
    if (!pressed.keys.empty()) inputSinceRead_ = true;
}

bool WebHost::PointerKey(std::string_view key, std::string_view code, bool ctrl, bool shift, bool alt,
                         bool down) {
    const std::optional<hosts::PointerKey> which = PointerKeyOf(key, code);
    if (!which) return false;
    machine::MouseDriver& mouse = GetMachine().mouse;
    // From where the pointer stands now, as the next mouse read would find it.
    if (down && pointerSeen_) mouse.MoveTo(pointerX_, pointerY_);
    const hosts::PointerKeys::Effect effect =
        down ? pointerKeys_.Press(*which, ctrl, shift, alt, mouse) : pointerKeys_.Release(*which);
    if (!effect.taken) return false;
    pointerX_ = mouse.X();
    pointerY_ = mouse.Y();
    pointerSeen_ = true;
    inputSinceRead_ = true;
    if (effect.buttonChanged)
        buttons_.push_back({pointerX_, pointerY_, leftDown_ || pointerKeys_.ButtonDown(), rightDown_});
    return true;
}

void WebHost::KeyboardLeft() {
    if (pointerKeys_.LetGo()) buttons_.push_back({pointerX_, pointerY_, leftDown_, rightDown_});
}

void WebHost::GiveKey(machine::KeyCode key) {
    typing_.Give(key, GetMachine().keyboard);
}

bool WebHost::FeedTyping() {
    if (!typing_.Feed(GetMachine().keyboard)) return false;
    inputSinceRead_ = true;
    return true;
}

void WebHost::PointerAt(double cssX, double cssY, double cssWidth, double cssHeight) {
    if (cssWidth <= 0 || cssHeight <= 0) return;
    // A pointer off the screen (the button held, or on its way out) stays at the edge it crossed.
    const auto frameAt = [](double css, double cssSize, int size) {
        const double at = std::floor(css * size / cssSize);
        return static_cast<int>(std::clamp(at, 0.0, static_cast<double>(size - 1)));
    };
    pointerX_ = frameAt(cssX, cssWidth, kWidth);
    pointerY_ = frameAt(cssY, cssHeight, kHeight);
    pointerSeen_ = true;
    inputSinceRead_ = true;
}

void WebHost::MovePointerBy(int dx, int dy) {
    const machine::MouseDriver& mouse = GetMachine().mouse;
    const int x = pointerSeen_ ? pointerX_ : mouse.X();
    const int y = pointerSeen_ ? pointerY_ : mouse.Y();
    // Frame pixels, at their centres, so that the move is the same number of pixels everywhere.
    PointerAt(x + dx + 0.5, y + dy + 0.5, kWidth, kHeight);
}

void WebHost::Button(int button, bool down) {
    // The page numbers the buttons 0 left, 1 middle, 2 right.
    if (button != 0 && button != 2) return;
    // A press is seen where it happens before it is seen down, as a mouse is moved to a place before
    // it is clicked (a finger lands and presses at once).
    if (down) buttons_.push_back({pointerX_, pointerY_, leftDown_, rightDown_});
    (button == 0 ? leftDown_ : rightDown_) = down;
    buttons_.push_back({pointerX_, pointerY_, leftDown_, rightDown_});
    inputSinceRead_ = true;
}

} // namespace brenix::web
