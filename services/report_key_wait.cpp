// The wait for a key at the end of the error report, after which the program ends.
#include "services/console_internal.h"
#include "services/run_time.h"

namespace brenix {
namespace {

// How long the error report waits before it takes a key, so that a key already held down does not
// dismiss it unread.
constexpr int kReportPauseMs = 500;

} // namespace

void console::EndWithKeyWait() {
    console::LineEnd();
    WriteText("Hit any key to return to system", TextEnding::None);
    Pause(kReportPauseMs);
    ClearKeyboard();
    console::ReadKey();
    console::LineEnd();
    EndProgram();
}

} // namespace brenix
