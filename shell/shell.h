// The shell's screens, and the program they make up.
#pragma once

#include <string>

#include "mouse/mouse.h"
#include "platform/host.h"

namespace brenix {

constexpr int fontFileNumber = 1;

void StartUp();
void BootScreen();
void LoginScreen();
[[noreturn]] void LoginWait();
[[noreturn]] void DesktopScreen();

// Runs the whole program on a host and returns its exit code.
int RunProgram(platform::Host& host);

}  // namespace brenix
