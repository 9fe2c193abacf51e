// The real-mode processor that runs machine routines handed to CallAbsolute: the 16-bit registers, the
// four segment registers and the 1 MiB of memory they address. It knows the few instructions such a
// routine needs (pushes and pops, moves between registers and memory, short and near jumps, software
// interrupts, far returns) and stops on anything else. It knows nothing of the devices behind an
// interrupt: Run() stops there and leaves the service to its caller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brenix::machine {

class Cpu {
public:
    // General registers in their encoding order.
    enum Register : uint8_t { Ax, Cx, Dx, Bx, Sp, Bp, Si, Di };
    // Segment registers in their encoding order.
    enum Segment : uint8_t { Es, Cs, Ss, Ds };

    enum class Stop {
        Interrupt,     // an INT n: `vector` holds n, IP is past the instruction
        FarReturn,     // a RETF has been carried out: CS:IP is where it went
        UnknownOpcode, // IP is at the instruction it cannot run
        OutOfSteps,    // the step budget ran out
    };

    static constexpr size_t kMemorySize = size_t{1} << 20;

    uint16_t regs[8] = {};
    uint16_t segs[4] = {};
    uint16_t ip = 0;
    uint8_t vector = 0;
    // Zero-filled, on the heap: a machine can live on a test's stack.
    std::vector<uint8_t> memory = std::vector<uint8_t>(kMemorySize);

    // Runs until one of the stops, taking one step of `steps` for each instruction (and each prefix);
    // never runs with `steps` at 0 or below.
    Stop Run(int& steps);

    // Memory as the program sees it: an offset wraps within its segment, an address within 1 MiB.
    static size_t Physical(uint16_t segment, uint16_t offset) {
        return ((size_t{segment} << 4) + offset) & (kMemorySize - 1);
    }
    uint8_t Read8(uint16_t segment, uint16_t offset) const { return memory[Physical(segment, offset)]; }
    uint16_t Read16(uint16_t segment, uint16_t offset) const;
    void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
        const size_t at = Physical(segment, offset);
        memory[at] = value;
        Touch(at, 1);
    }
    // Marks memory written from outside the instructions (a routine's bytes put in place).
    void Touch(size_t at, size_t size) {
        if (size == 0) return;
        touchedLow_ = std::min(touchedLow_, at);
        touchedHigh_ = std::max(touchedHigh_, at + size);
    }
    // Zeroes every byte written since the last call, so that the next routine finds the memory as new
    // without clearing all of it.
    void ClearTouched() {
        if (touchedLow_ < touchedHigh_) {
            std::fill(memory.begin() + static_cast<ptrdiff_t>(touchedLow_),
                      memory.begin() + static_cast<ptrdiff_t>(touchedHigh_), uint8_t{0});
        }
        touchedLow_ = kMemorySize;
        touchedHigh_ = 0;
    }
    void Write16(uint16_t segment, uint16_t offset, uint16_t value);

    void Push(uint16_t value);
    uint16_t Pop();

private:
    size_t touchedLow_ = kMemorySize;
    size_t touchedHigh_ = 0;
    // The segment a memory operand of the current instruction uses when a prefix names one.
    int overrideSegment_ = -1;

    uint8_t Fetch8();
    uint16_t Fetch16();
    uint8_t Reg8(int index) const;
    void SetReg8(int index, uint8_t value);
    void MoveWithModRm(uint8_t opcode);
};

} // namespace brenix::machine
