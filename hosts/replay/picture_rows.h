// Which rows of the picture a user sees (the display with the pointer drawn over it) may have changed
// since a picture was last taken, told from the display's row marks and the pointer without comparing
// any pixels: a reel then compares only those.
#pragma once

#include <cstdint>
#include <optional>

#include "hosts/replay/reel.h"
#include "machine/display.h"
#include "machine/mouse_driver.h"

namespace brenix::replay {

class PictureRows {
public:
    // The rows of the picture shown now that may differ from the one last taken: all of them where
    // none was taken yet.
    RowsThatMayDiffer MayDiffer(const machine::Display& display, const machine::MouseDriver& mouse) const;
    // The picture shown now was taken.
    void Taken(const machine::Display& display, const machine::MouseDriver& mouse);

private:
    // What the last picture taken was made of: the display's mode and generation, and the pointer.
    struct Taking {
        machine::DisplayMode mode = machine::DisplayMode::Text;
        uint64_t generation = 0;
        bool pointer = false;
        int pointerX = 0, pointerY = 0;
    };
    std::optional<Taking> last_;
};

} // namespace brenix::replay
