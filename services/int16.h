// The program's signed 16-bit arithmetic: a result outside -32768 to 32767 is the run-time error
// "Overflow".
#pragma once

#include <cstdint>

#include "services/services.h"

namespace brenix {

int16_t Add16(int32_t a, int32_t b, CallSite site = CallSite::current());
int16_t Mul16(int32_t a, int32_t b, CallSite site = CallSite::current());

} // namespace brenix
