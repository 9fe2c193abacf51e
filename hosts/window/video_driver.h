// Which of SDL's video drivers the window opens on. SDL falls back to drivers that draw into memory
// (offscreen, dummy) where no display answers, which would leave the user before a window nobody can
// see: those count only when the user names one in SDL_VIDEODRIVER.
#pragma once

#include "base/result.h"

namespace brenix::window {

// Starts SDL's video on a display the user can see, or says why there is none (SDL's reasons).
Status StartVideo();

} // namespace brenix::window
