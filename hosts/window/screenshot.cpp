// PrintScreen: the frame as it stands, pointer drawn as the window shows it, written to a new picture
// in the user's pictures folder. The key is the host's, as the PC's BIOS took it before any program.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "hosts/common/frame_png.h"
#include "hosts/window/pictures.h"
#include "hosts/window/window_host.h"

namespace brenix::window {
namespace {

// How long the title shows a note of the window's own: long enough to read a picture's whole path.
constexpr auto kNoteTime = std::chrono::seconds(3);

} // namespace

void WindowHost::TakeScreenshot() {
    const hosts::Frame picture = hosts::ShownPicture(GetMachine().display, GetMachine().mouse);
    const auto now = std::chrono::system_clock::now();
    const char* home = std::getenv("HOME");
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    const std::vector<std::string> folders =
        PictureFolders(AskPicturesFolder(), home != nullptr ? home : "", error ? "." : current.string());
    const Result<std::string> written = WritePicture(picture, folders, now);
    if (written) {
        ShowNote(*written);
    } else {
        std::cerr << "brenix: " << written.error().message << '\n';
        ShowNote("Brenix: " + written.error().message);
    }
}

void WindowHost::ShowNote(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
    titleBackAt_ = Clock::now() + kNoteTime;
}

void WindowHost::RestoreTitleIfDue() {
    if (!titleBackAt_ || Clock::now() < *titleBackAt_) return;
    titleBackAt_.reset();
    if (window_ != nullptr) SDL_SetWindowTitle(window_, kWindowTitle);
}

} // namespace brenix::window
