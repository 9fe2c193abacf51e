// Bytes run by the CPU as the mouse routine, through CallAbsolute. The input is: a byte of flags (bit 0:
// no mouse driver; bit 1: the graphics screen), the four variables as 16-bit little-endian values, then
// the routine's code. The call returns, or ends with the report "Illegal function call"; nothing else.
#include <span>
#include <string>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"

namespace brenix::fuzz {

int FuzzMouseCode(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    if (input.size() < 9) return 0;
    const bool driver = (input[0] & 0x01) == 0;
    const bool graphics = (input[0] & 0x02) != 0;
    int16_t values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = static_cast<int16_t>(input[1 + 2 * i] | input[2 + 2 * i] << 8);
    const std::span<const uint8_t> routine = input.subspan(9);
    const std::string code(routine.begin(), routine.end());

    FuzzHost& host = SharedHost();
    host.GetMachine().mouse.present = driver;
    bool reported = false;
    host.onKeyWait = [&](FuzzHost&) {
        Check(!reported, "a second key wait after the error report");
        reported = true;
        Check(ShowsReport({"Illegal function call"}), "a key wait without the report Illegal function call");
    };
    bool returned = false;
    const int exitCode = RunInProgram(host, [&] {
        if (graphics) SetScreenMode(kScreenMode640x480);
        int16_t a = values[0];
        int16_t b = values[1];
        int16_t c = values[2];
        int16_t d = values[3];
        CallAbsolute(code, a, b, c, d);
        returned = true;
    });
    Check(reported ? exitCode == -1 && !returned : exitCode == 0 && returned,
          "the call ended in an unexpected way");
    return 0;
}

} // namespace brenix::fuzz
