#include <algorithm>
#include <cstring>

#include "machine/cpu.h"
#include "machine/mouse_driver.h"
#include "services/run_time.h"

namespace brenix {
namespace {

using machine::Cpu;

// The data segment the routine runs in, and where its parts sit there: the caller's stack below the
// four variables, then the code; all close together, so that clearing what a call wrote is cheap.
constexpr uint16_t kDataSegment = 0x1000;
constexpr uint16_t kVariables = 0x0100;
constexpr uint16_t kCodeStart = 0x0200;
constexpr size_t kMaxCodeBytes = 0x8000;
// The caller's frame as a run starts: its stack pointer, and its frame pointer above it in its own
// frame. Both persist from call to call, as a compiled program's do.
constexpr uint16_t kCallerSp = 0x00F0;
constexpr uint16_t kCallerBp = 0x00FC;
// The far return address pushed for the routine: returning there ends the call. Nothing runs there.
constexpr uint16_t kEndMark = 0x0000;

// A routine that has not come back after this many instructions never will.
constexpr int kStepBudget = 10'000;

constexpr uint8_t kMouseInterrupt = 0x33;
constexpr uint16_t kMouseStatus = 3;

constexpr uint16_t VariableAt(int i) {
    return static_cast<uint16_t>(kVariables + 2 * i);
}

} // namespace

void CallAbsolute(const std::string& code, int16_t& a, int16_t& b, int16_t& c, int16_t& d, CallSite site) {
    RunContext& context = Context();
    Cpu& cpu = context.machine.cpu;
    if (code.size() > kMaxCodeBytes) RaiseError(RunError::IllegalFunctionCall, site);

    // Memory as new every call, so that a routine running off its end meets zeros, not an older one.
    cpu.ClearTouched();
    const size_t codeAt = Cpu::Physical(kDataSegment, kCodeStart);
    std::copy(code.begin(), code.end(), cpu.memory.begin() + static_cast<ptrdiff_t>(codeAt));
    cpu.Touch(codeAt, code.size());

    int16_t* const variables[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
        cpu.Write16(kDataSegment, VariableAt(i), static_cast<uint16_t>(*variables[i]));
    }

    // The caller's registers are those it left at its last call; a run starts them afresh.
    if (!context.callerFrameSet) {
        for (uint16_t& reg : cpu.regs)
            reg = 0;
        cpu.regs[Cpu::Sp] = kCallerSp;
        cpu.regs[Cpu::Bp] = kCallerBp;
        context.callerFrameSet = true;
    }
    for (uint16_t& seg : cpu.segs)
        seg = kDataSegment;
    const uint16_t callerSp = cpu.regs[Cpu::Sp];
    const uint16_t callerBp = cpu.regs[Cpu::Bp];
    for (int i = 0; i < 4; ++i)
        cpu.Push(VariableAt(i));
    cpu.Push(kDataSegment);
    cpu.Push(kEndMark);
    cpu.ip = kCodeStart;

    int steps = kStepBudget;
    for (;;) {
        const Cpu::Stop stop = cpu.Run(steps);
        if (stop == Cpu::Stop::FarReturn) {
            // Back at the caller only with its frame as it was before the four addresses went on the
            // stack: a routine that releases too few or too many bytes, or loses BP, leaves the caller
            // unable to go on.
            if (cpu.segs[Cpu::Cs] == kDataSegment && cpu.ip == kEndMark && cpu.regs[Cpu::Sp] == callerSp &&
                cpu.regs[Cpu::Bp] == callerBp) {
                break;
            }
            RaiseError(RunError::IllegalFunctionCall, site);
        }
        if (stop != Cpu::Stop::Interrupt || cpu.vector != kMouseInterrupt) {
            RaiseError(RunError::IllegalFunctionCall, site);
        }
        if (cpu.regs[Cpu::Ax] == kMouseStatus &&
            context.host.BeforeMouseRead() == machine::HostAnswer::Quit) {
            EndProgram();
        }
        machine::MouseRegisters mouseRegs{cpu.regs[Cpu::Ax], cpu.regs[Cpu::Bx], cpu.regs[Cpu::Cx],
                                          cpu.regs[Cpu::Dx]};
        context.machine.mouse.Interrupt(mouseRegs);
        if (context.machine.observer != nullptr) {
            context.machine.observer->MouseCalled(cpu.regs[Cpu::Ax], mouseRegs);
        }
        cpu.regs[Cpu::Ax] = mouseRegs.ax;
        cpu.regs[Cpu::Bx] = mouseRegs.bx;
        cpu.regs[Cpu::Cx] = mouseRegs.cx;
        cpu.regs[Cpu::Dx] = mouseRegs.dx;
    }

    for (int i = 0; i < 4; ++i)
        *variables[i] = static_cast<int16_t>(cpu.Read16(kDataSegment, VariableAt(i)));
}

} // namespace brenix
