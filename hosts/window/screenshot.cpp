// PrintScreen: the frame as it stands, pointer drawn as the window shows it, written to a new numbered
// PNG in the current folder. The key is the host's, as the PC's BIOS took it before any program.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "hosts/common/frame_png.h"
#include "hosts/window/window_host.h"

namespace brenix::window {
namespace {

// How long the title shows the name of the file written.
constexpr auto kTitleFlash = std::chrono::seconds(2);
// Numbers tried before giving up; each taken number is a file that stays as it is.
constexpr int kMaxNumber = 999'999;

} // namespace

Result<std::string> WriteScreenshot(const machine::Display& display, const machine::MouseDriver& mouse) {
    const machine::Frame picture = machine::ShownPicture(display, mouse);
    for (int number = 1; number <= kMaxNumber; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "brenix-%04d.png", number);
        const Status written = machine::WriteNewFramePng(name, picture);
        if (written) return std::string(name);
        if (written.error().errnum != EEXIST) return written.error();
    }
    return Error{"cannot write a screenshot: brenix-0001.png to brenix-999999.png are all taken"};
}

void WindowHost::TakeScreenshot() {
    const Result<std::string> written = WriteScreenshot(GetMachine().display, GetMachine().mouse);
    if (written) {
        SDL_SetWindowTitle(window_, written->c_str());
    } else {
        std::cerr << "brenix: " << written.error().message << '\n';
        SDL_SetWindowTitle(window_, "Brenix: the screenshot failed");
    }
    titleBackAt_ = Clock::now() + kTitleFlash;
}

void WindowHost::RestoreTitleIfDue() {
    if (!titleBackAt_ || Clock::now() < *titleBackAt_) return;
    titleBackAt_.reset();
    if (window_ != nullptr) SDL_SetWindowTitle(window_, kWindowTitle);
}

} // namespace brenix::window
