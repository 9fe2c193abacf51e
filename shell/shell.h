// The shell's screens, and the program they make up.
#pragma once

#include <string>

#include "platform/host.h"

namespace brenix {

// The program's one global: the bytes of the mouse routine, 57 of them for the whole run.
extern std::string mouseCode;
constexpr int fontFileNumber = 1;

void StartUp();
void BootScreen();

// Runs the whole program on a host and returns its exit code.
int RunProgram(platform::Host& host);

}  // namespace brenix
