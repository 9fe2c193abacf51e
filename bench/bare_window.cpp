// The baseline for the window's figures: the barest SDL program that opens a window of the shell's
// size and presents one dark-grey frame, by the same software path the window host takes, then waits
// for events until it is told to end. With --answer it also answers input as the shell's screen does,
// presenting only what changed: a key press turns one text cell (at twice the size) to the other
// colour, and the pointer is a box of the arrow's size that follows the mouse.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/version.h"

namespace {

constexpr int kCell = 16;
constexpr int kCellHeight = 32;
constexpr int kBoxWidth = 22;
constexpr int kBoxHeight = 36;

} // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kUsage = "Usage: bare_window WIDTH HEIGHT [--answer]\n";
    constexpr brenix::OptionSpec kOptions[] = {{"--answer", false, 0}};
    const brenix::CommandLineRules rules{.options = kOptions, .valueAfterEquals = false};
    bool answer = false;
    std::vector<std::string> sizes;
    for (const brenix::Argument& argument : brenix::ReadCommandLine(brenix::ArgumentsOf(argc, argv), rules)) {
        using Kind = brenix::Argument::Kind;
        if (argument.kind == Kind::Help) {
            std::printf("%.*s", static_cast<int>(kUsage.size()), kUsage.data());
            return 0;
        }
        if (argument.kind == Kind::Version) {
            std::printf("%s", brenix::VersionLine("bare_window").c_str());
            return 0;
        }
        if (argument.kind == Kind::Option) {
            answer = true;
        } else if (argument.kind == Kind::Operand) {
            sizes.emplace_back(argument.text);
        } else {
            sizes.clear(); // a mistake: the usage says what it takes
            break;
        }
    }
    if (sizes.size() != 2) {
        std::fprintf(stderr, "%.*s", static_cast<int>(kUsage.size()), kUsage.data());
        return 2;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    // SDL has no software surface of its own on Wayland: there its window surface is a texture.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver != nullptr && std::string_view(driver) == "wayland")
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    SDL_Window* window = SDL_CreateWindow("Bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::atoi(sizes[0].c_str()), std::atoi(sizes[1].c_str()), 0);
    // As brenix does: the pointer is the program's own drawing, not the system's.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    const Uint32 grey = SDL_MapRGB(surface->format, 85, 85, 85);
    const Uint32 white = SDL_MapRGB(surface->format, 255, 255, 255);
    SDL_FillRect(surface, nullptr, grey);
    SDL_UpdateWindowSurface(window);
    SDL_Rect cell{surface->w / 3, surface->h / 3, kCell, kCellHeight};
    bool cellLit = false;
    SDL_Rect box{0, 0, 0, 0};
    for (SDL_Event event; SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT;) {
        surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) break;
        // A window manager may clear the window once it is on show: the frame is shown again.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            SDL_UpdateWindowSurface(window);
        if (!answer) continue;
        if (event.type == SDL_KEYDOWN) {
            cellLit = !cellLit;
            SDL_FillRect(surface, &cell, cellLit ? white : grey);
            SDL_UpdateWindowSurfaceRects(window, &cell, 1);
        } else if (event.type == SDL_MOUSEMOTION) {
            SDL_Rect changed[2] = {box, {event.motion.x, event.motion.y, kBoxWidth, kBoxHeight}};
            SDL_FillRect(surface, &box, grey);
            box = changed[1];
            SDL_FillRect(surface, &box, white);
            SDL_UpdateWindowSurfaceRects(window, changed, 2);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
