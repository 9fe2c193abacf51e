#include "hosts/common/pointer_keys.h"

#include <algorithm>

namespace brenix::hosts {
namespace {

// One step from `at` towards `at + step`, inside low..high. A step that would pass the edge goes half
// the way to it instead (at least a pixel), so that each pixel near the edge can be reached: the
// desktop's refresh button is 5 pixels wide, between the last whole step and the edge.
int StepWithin(int at, int step, int low, int high) {
    const int target = at + step;
    if (target > high && at < high) return at + std::max(1, (high - at) / 2);
    if (target < low && at > low) return at - std::max(1, (at - low) / 2);
    return target;
}

} // namespace

PointerKeys::Effect PointerKeys::Press(PointerKey key, bool ctrl, bool shift, bool alt,
                                       machine::MouseDriver& mouse) {
    // Ctrl and Shift without Alt, as the hosts' other commands of their own: Ctrl+Alt+Shift with the
    // arrows belongs to many desktops.
    if (!ctrl || !shift || alt) return {};
    int dx = 0;
    int dy = 0;
    switch (key) {
    case PointerKey::Left: dx = -kPointerKeyStep; break;
    case PointerKey::Right: dx = kPointerKeyStep; break;
    case PointerKey::Up: dy = -kPointerKeyStep; break;
    case PointerKey::Down: dy = kPointerKeyStep; break;
    case PointerKey::Space: {
        // A repeat of Space held down is the same button still down.
        const bool changed = !button_;
        button_ = true;
        return {true, changed};
    }
    }
    // The driver holds the pointer to its range at every move too, so a key held for any time stops at
    // the edge: the position never runs past it, nor grows.
    mouse.MoveTo(StepWithin(mouse.X(), dx, mouse.MinX(), mouse.MaxX()),
                 StepWithin(mouse.Y(), dy, mouse.MinY(), mouse.MaxY()));
    return {true, false};
}

PointerKeys::Effect PointerKeys::Release(PointerKey key) {
    if (key != PointerKey::Space || !button_) return {};
    button_ = false;
    return {true, true};
}

bool PointerKeys::LetGo() {
    const bool was = button_;
    button_ = false;
    return was;
}

} // namespace brenix::hosts
