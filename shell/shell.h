// The shell's screens, and the program they make up.
#pragma once

#include <cstdint>
#include <string>

#include "machine/host.h"
#include "mouse/mouse.h"

namespace brenix {

void StartUp();
void BootScreen();
void LoginScreen();
[[noreturn]] void LoginWait();
[[noreturn]] void DesktopScreen();

// The desktop's paint (pointer hidden, background, taskbar, clock, GO! and refresh buttons) and one
// poll (the pointer read and the status line written), as DesktopScreen runs them.
void PaintDesktop();
void PollDesktop(int16_t& left, int16_t& x, int16_t& y);

// Runs the whole program on a host and returns its exit code.
int RunProgram(machine::Host& host);

} // namespace brenix
