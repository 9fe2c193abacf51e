// The run-time error report: the message and where the failing call stands in the program; the key
// wait that follows it ends the program.
#include <cstdio>
#include <string>

#include "services/console_internal.h"
#include "services/run_time.h"

namespace brenix {
namespace {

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

} // namespace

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

} // namespace brenix
