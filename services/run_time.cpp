#include "services/run_time.h"

#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <string>

#include "services/console_internal.h"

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

// A 16-bit check value of the source file's name, so that the report's first group tells the file.
uint16_t FileCode(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    uint16_t crc = 0xFFFF;
    for (const char ch : path) {
        crc = static_cast<uint16_t>(crc ^ (static_cast<uint8_t>(ch) << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// How long the error report waits before it takes a key, so that a key already held down does not
// dismiss it unread.
constexpr int kReportPauseMs = 500;

} // namespace

RunContext& Context() {
    assert(current != nullptr && "a service was called outside a run");
    return *current;
}

int RunWith(platform::Host& host, const Program& program) {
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
        const platform::DosVersion version = host.GetDosVersion();
        if (version.major < 2) return 0;
        if (version.major == 2 && version.minor < 10) {
            WriteText("Requires DOS 2.10 or later", TextEnding::LineEnd);
            return 0;
        }
        program.entry();
        EndProgram(); // running off the end of the program ends it as its last line would
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    }
}

void EndProgram() {
    RunContext& context = Context();
    CloseFiles(context);
    platform::Display& display = context.machine.display;
    if (display.mode == platform::DisplayMode::Graphics) {
        context.host.LeaveGraphicsMode();
        display.mode = platform::DisplayMode::Text;
    }
    display.ClearText();
    context.cursorRow = 1;
    context.cursorColumn = 1;
    throw ProgramEnd{0};
}

std::string_view ErrorMessage(RunError error) {
    switch (error) {
    case RunError::IllegalFunctionCall: return "Illegal function call";
    case RunError::Overflow: return "Overflow";
    case RunError::OutOfMemory: return "Out of memory";
    case RunError::OutOfData: return "Out of DATA";
    case RunError::BadFileNameOrNumber: return "Bad file name or number";
    case RunError::FileAlreadyOpen: return "File already open";
    case RunError::DeviceUnavailable: return "Device unavailable";
    case RunError::BadFileName: return "Bad file name";
    case RunError::TooManyFiles: return "Too many files";
    case RunError::BadRecordNumber: return "Bad record number";
    case RunError::PermissionDenied: return "Permission denied";
    case RunError::PathFileAccessError: return "Path/File access error";
    case RunError::PathNotFound: return "Path not found";
    }
    return "Unprintable error";
}

void RaiseError(RunError error, CallSite site) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", FileCode(site.file_name()),
                  static_cast<unsigned>(site.line() & 0xFFFF));
    std::string report(ErrorMessage(error));
    report += " in module BRENIX   at address ";
    report += address;
    console::LineEnd();
    WriteText(report, TextEnding::LineEnd);
    console::EndWithKeyWait();
}

void console::EndWithKeyWait() {
    RunContext& context = Context();
    console::LineEnd();
    WriteText("Hit any key to return to system", TextEnding::None);
    context.host.Sleep(kReportPauseMs);
    context.machine.keyboard.Clear();
    console::ReadKey();
    console::LineEnd();
    EndProgram();
}

int16_t Add16(int32_t a, int32_t b, CallSite site) {
    const int32_t sum = a + b;
    if (sum < INT16_MIN || sum > INT16_MAX) RaiseError(RunError::Overflow, site);
    return static_cast<int16_t>(sum);
}

int16_t Mul16(int32_t a, int32_t b, CallSite site) {
    const int64_t product = static_cast<int64_t>(a) * b;
    if (product < INT16_MIN || product > INT16_MAX) RaiseError(RunError::Overflow, site);
    return static_cast<int16_t>(product);
}

} // namespace brenix
