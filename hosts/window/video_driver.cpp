#include "hosts/window/video_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/window/wayland_display.h"

namespace brenix::window {
namespace {

bool DrawsIntoMemory(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Why a driver cannot reach a display, where that is plain before trying it (trying a Wayland display
// without a runtime folder only has the library complain on standard error); empty where it may.
std::string CannotReach(std::string_view driver) {
    if (driver == "x11" && Variable("DISPLAY").empty()) return "DISPLAY is not set";
    if (driver == "wayland" && Variable("XDG_RUNTIME_DIR").empty() &&
        !Variable("WAYLAND_DISPLAY").starts_with('/'))
        return "XDG_RUNTIME_DIR is not set";
    // A compositor without a seat or shared memory ends the video library with a crash, not an error.
    if (driver == "wayland") return WaylandUnusable();
    return "";
}

// What a driver that failed says, in the user's terms where the library's are vague.
std::string Failure(std::string_view driver) {
    if (driver == "x11") return "cannot connect to the X server of DISPLAY " + Variable("DISPLAY");
    return SDL_GetError();
}

} // namespace

Status StartVideo() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') {
        // The user's own choice, taken as SDL takes it, but for a compositor it cannot use.
        if (const std::string reason = CannotReach(chosen);
            chosen == std::string_view("wayland") && !reason.empty())
            return Error{std::string(chosen) + ": " + reason};
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Error{SDL_GetError()};
        return Ok();
    }
    std::string reasons;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || DrawsIntoMemory(driver)) continue;
        std::string reason = CannotReach(driver);
        if (reason.empty()) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return Ok();
            reason = Failure(driver);
        }
        reasons += (reasons.empty() ? "" : "; ") + std::string(driver) + ": " + reason;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return Error{reasons.empty() ? std::string("no video driver for a display") : reasons};
}

} // namespace brenix::window
