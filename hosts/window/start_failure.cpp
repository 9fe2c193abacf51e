#include "hosts/window/start_failure.h"

#include <SDL.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace brenix::window {

void ShowStartFailure(std::string_view text) {
    std::cerr << "brenix: " << text << '\n' << std::flush;
    if (::isatty(STDERR_FILENO) == 1) return;
    // The simple message box needs no window of its own and no SDL_Init; without a display it fails,
    // and standard error has said it already.
    const std::string message(text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kStartFailureTitle, message.c_str(), nullptr);
}

} // namespace brenix::window
