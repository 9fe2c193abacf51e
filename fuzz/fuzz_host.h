// The host the fuzz targets run the program on: keys handed over one at a time from the input, a clock
// that only moves when the program pauses, and HostStop when the input runs out, so that no run waits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"
#include "machine/screen_text.h"
#include "services/run_time.h"

namespace brenix::fuzz {

// A broken invariant: says which, then aborts so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(std::string_view what) {
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool holds, std::string_view what) {
    if (!holds) Fail(what);
}

class FuzzHost : public machine::Host {
public:
    std::deque<machine::KeyCode> keys;
    int keyWaits = 0;
    int64_t virtualMs = 0;
    // Called at each key wait before a key is handed over, so that a target can look at the screen.
    std::function<void(FuzzHost&)> onKeyWait;

    // Makes the host ready for the next input; the machine keeps its memory, so a run costs no
    // allocation of its own.
    void Reset() {
        keys.clear();
        keyWaits = 0;
        virtualMs = 0;
        onKeyWait = nullptr;
        machine::Machine& machine = GetMachine();
        machine.keyboard.Clear();
        machine.display.mode = machine::DisplayMode::Text;
        machine.display.ClearText();
        machine.mouse = machine::MouseDriver{};
    }

    machine::HostAnswer WaitForKey() override {
        ++keyWaits;
        if (onKeyWait) onKeyWait(*this);
        if (keys.empty()) throw machine::HostStop("out of keys");
        GetMachine().keyboard.Push(keys.front());
        keys.pop_front();
        return machine::HostAnswer::Continue;
    }
    ClockTime ReadClock() override {
        const int64_t ms = (12LL * 3'600'000 + virtualMs) % (24LL * 3'600'000);
        return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
    }
    void Sleep(int milliseconds) override {
        if (milliseconds > 0) virtualMs += milliseconds;
    }
};

// One host for the whole process: the machine is too big to build for every input.
inline FuzzHost& SharedHost() {
    static FuzzHost host;
    host.Reset();
    return host;
}

// Runs `body` as a whole program, returning its exit code, or -1 when the host ran out of keys.
inline int RunInProgram(FuzzHost& host, std::function<void()> body) {
    const Program program{std::move(body), {}};
    try {
        return RunWith(host, program);
    } catch (const machine::HostStop&) {
        return -1;
    }
}

// The row two above the cursor, as the screen shows it: at the error report's key wait, the report's
// row (a blank row stands between it and "Hit any key to return to system").
// One row only, as reading a row from its pixels is what a target's run spends most on.
inline std::string ReportRow() {
    RunContext& context = Context();
    const machine::Display& display = context.machine.display;
    const int row = context.cursorRow - 2;
    std::string text;
    if (row < 1) return text;
    for (int column = 1; column <= 80; ++column) {
        const int code = display.mode == machine::DisplayMode::Graphics
                             ? machine::ReadCell(display, row, column)
                             : display.TextAt(row - 1, column - 1);
        text += code >= 32 && code < 127 ? static_cast<char>(code) : '?';
    }
    return text;
}

// True when the program waits for a key under the run-time error report of one of `messages`.
inline bool ShowsReport(std::initializer_list<std::string_view> messages) {
    const std::string row = ReportRow();
    for (const std::string_view message : messages) {
        if (row.starts_with(std::string(message) + " in module BRENIX   at address ")) return true;
    }
    return false;
}

// A folder of its own for the process's files, removed at exit.
const std::string& ScratchFolder();

} // namespace brenix::fuzz
