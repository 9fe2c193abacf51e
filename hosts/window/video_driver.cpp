#include "hosts/window/video_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace brenix::window {
namespace {

bool DrawsIntoMemory(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

} // namespace

Status StartVideo() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') {
        // The user's own choice, taken as SDL takes it.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Error{SDL_GetError()};
        return Ok();
    }
    std::string reasons;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || DrawsIntoMemory(driver)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return Ok();
        reasons += (reasons.empty() ? "" : "; ") + std::string(driver) + ": " + SDL_GetError();
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return Error{reasons.empty() ? std::string("no video driver for a display") : reasons};
}

} // namespace brenix::window
