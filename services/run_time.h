// The state of one run of the program, and how a run begins and ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "machine/host.h"
#include "services/services.h"

namespace brenix {

// What one run carries out: the entry procedure and the program's data lines.
struct Program {
    std::function<void()> entry;
    std::span<const std::string_view> dataLines;
};

// Binds a run to the host, checks the DOS version, runs the entry and returns the exit code. The
// machine stays as the run left it (text mode after the program's end). A HostStop thrown by the host
// passes through, after the run's files are closed.
int RunWith(machine::Host& host, const Program& program);

struct RecordFile {
    int fd = -1;
    int recordLength = 0;
};

// The run-time state of the run in progress.
struct RunContext {
    RunContext(machine::Host& runHost, std::span<const std::string_view> lines)
        : host(runHost), machine(runHost.GetMachine()), dataLines(lines) {}

    machine::Host& host;
    machine::Machine& machine;

    std::span<const std::string_view> dataLines;

    // The text cursor, 1-based; the column is 81 while it waits after the last column.
    int cursorRow = 1;
    int cursorColumn = 1;
    bool keyLineShown = false;

    std::map<int, RecordFile> files;

    // Whether the machine's registers hold the frame of this run's caller of machine routines.
    bool callerFrameSet = false;

    // Where the next data item is read: a line, and a byte offset in it.
    size_t dataLine = 0;
    size_t dataOffset = 0;
};

// The run in progress. Only valid inside RunWith.
RunContext& Context();

} // namespace brenix
