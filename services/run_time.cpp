// One run of the program: the run-time context bound for its length, and its end.
#include "services/run_time.h"

#include <unistd.h>

#include <cassert>
#include <new>

namespace brenix {
namespace {

RunContext* current = nullptr;

// Unwinds from EndProgram to RunWith; nothing else catches it.
struct ProgramEnd {
    int exitCode;
};

void CloseFiles(RunContext& context) {
    for (auto& [number, file] : context.files)
        ::close(file.fd);
    context.files.clear();
}

} // namespace

RunContext& Context() {
    assert(current != nullptr && "a service was called outside a run");
    return *current;
}

int RunWith(machine::Host& host, const Program& program) {
    RunContext context(host, program.dataLines);
    RunContext* const outer = current;
    current = &context;
    struct Unbind {
        RunContext& context;
        RunContext* outer;
        ~Unbind() {
            CloseFiles(context);
            current = outer;
        }
    } unbind{context, outer};

    try {
        const machine::DosVersion version = host.GetDosVersion();
        if (version.major < 2) return 0;
        if (version.major == 2 && version.minor < 10) {
            WriteText("Requires DOS 2.10 or later", TextEnding::LineEnd);
            return 0;
        }
        try {
            program.entry();
        } catch (const std::bad_alloc&) {
            // Memory a call could not get and did not report itself: the report, never an abort.
            RaiseError(RunError::OutOfMemory);
        }
        EndProgram(); // running off the end of the program ends it as its last line would
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    }
}

void FilesChanged() {
    Context().host.FilesChanged();
}

void WriteNote(std::string_view text) {
    Context().host.Note(text);
}

void EndProgram() {
    RunContext& context = Context();
    CloseFiles(context);
    machine::Display& display = context.machine.display;
    if (display.mode == machine::DisplayMode::Graphics) {
        context.host.LeaveGraphicsMode();
        display.mode = machine::DisplayMode::Text;
    }
    display.ClearText();
    context.cursorRow = 1;
    context.cursorColumn = 1;
    throw ProgramEnd{0};
}

} // namespace brenix
