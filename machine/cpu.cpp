#include "machine/cpu.h"

namespace brenix::machine {
namespace {

// A memory operand of a ModR/M byte: the segment it defaults to and its offset.
struct Operand {
    bool isRegister = false;
    int index = 0; // the register when isRegister
    Cpu::Segment segment = Cpu::Ds;
    uint16_t offset = 0;
};

} // namespace

uint16_t Cpu::Read16(uint16_t segment, uint16_t offset) const {
    const uint8_t low = Read8(segment, offset);
    const uint8_t high = Read8(segment, static_cast<uint16_t>(offset + 1));
    return static_cast<uint16_t>(low | high << 8);
}

void Cpu::Write16(uint16_t segment, uint16_t offset, uint16_t value) {
    Write8(segment, offset, static_cast<uint8_t>(value));
    Write8(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void Cpu::Push(uint16_t value) {
    regs[Sp] = static_cast<uint16_t>(regs[Sp] - 2);
    Write16(segs[Ss], regs[Sp], value);
}

uint16_t Cpu::Pop() {
    const uint16_t value = Read16(segs[Ss], regs[Sp]);
    regs[Sp] = static_cast<uint16_t>(regs[Sp] + 2);
    return value;
}

uint8_t Cpu::Fetch8() {
    const uint8_t value = Read8(segs[Cs], ip);
    ip = static_cast<uint16_t>(ip + 1);
    return value;
}

uint16_t Cpu::Fetch16() {
    const uint8_t low = Fetch8();
    const uint8_t high = Fetch8();
    return static_cast<uint16_t>(low | high << 8);
}

// AL, CL, DL, BL are the low bytes of AX to BX; AH, CH, DH, BH their high bytes.
uint8_t Cpu::Reg8(int index) const {
    const uint16_t word = regs[index & 3];
    return static_cast<uint8_t>(index < 4 ? word : word >> 8);
}

void Cpu::SetReg8(int index, uint8_t value) {
    uint16_t& word = regs[index & 3];
    word = index < 4 ? static_cast<uint16_t>((word & 0xFF00) | value)
                     : static_cast<uint16_t>((word & 0x00FF) | value << 8);
}

// MOV 88, 89, 8A and 8B: bit 0 of the opcode picks words over bytes, bit 1 moves into the register of
// the reg field rather than out of it.
void Cpu::MoveWithModRm(uint8_t opcode) {
    const uint8_t modRm = Fetch8();
    const int mod = modRm >> 6;
    const int reg = (modRm >> 3) & 7;
    const int rm = modRm & 7;

    Operand operand;
    if (mod == 3) {
        operand.isRegister = true;
        operand.index = rm;
    } else {
        uint16_t base = 0;
        switch (rm) {
        case 0: base = static_cast<uint16_t>(regs[Bx] + regs[Si]); break;
        case 1: base = static_cast<uint16_t>(regs[Bx] + regs[Di]); break;
        case 2:
            base = static_cast<uint16_t>(regs[Bp] + regs[Si]);
            operand.segment = Ss;
            break;
        case 3:
            base = static_cast<uint16_t>(regs[Bp] + regs[Di]);
            operand.segment = Ss;
            break;
        case 4: base = regs[Si]; break;
        case 5: base = regs[Di]; break;
        case 6:
            // With no displacement byte this is a plain 16-bit address, not [BP].
            if (mod == 0) {
                base = Fetch16();
            } else {
                base = regs[Bp];
                operand.segment = Ss;
            }
            break;
        default: base = regs[Bx]; break;
        }
        uint16_t displacement = 0;
        if (mod == 1) displacement = static_cast<uint16_t>(static_cast<int8_t>(Fetch8()));
        if (mod == 2) displacement = Fetch16();
        operand.offset = static_cast<uint16_t>(base + displacement);
        if (overrideSegment_ >= 0) operand.segment = static_cast<Segment>(overrideSegment_);
    }

    const bool words = (opcode & 1) != 0;
    const bool intoRegister = (opcode & 2) != 0;
    const uint16_t segment = segs[operand.segment];
    if (words) {
        if (intoRegister) {
            regs[reg] = operand.isRegister ? regs[operand.index] : Read16(segment, operand.offset);
        } else if (operand.isRegister) {
            regs[operand.index] = regs[reg];
        } else {
            Write16(segment, operand.offset, regs[reg]);
        }
    } else {
        if (intoRegister) {
            SetReg8(reg, operand.isRegister ? Reg8(operand.index) : Read8(segment, operand.offset));
        } else if (operand.isRegister) {
            SetReg8(operand.index, Reg8(reg));
        } else {
            Write8(segment, operand.offset, Reg8(reg));
        }
    }
}

Cpu::Stop Cpu::Run(int& steps) {
    while (steps > 0) {
        --steps;
        const uint16_t start = ip;
        const uint8_t opcode = Fetch8();

        // Segment prefixes stay in force for the one instruction that follows them.
        switch (opcode) {
        case 0x26: overrideSegment_ = Es; continue;
        case 0x2E: overrideSegment_ = Cs; continue;
        case 0x36: overrideSegment_ = Ss; continue;
        case 0x3E: overrideSegment_ = Ds; continue;
        default: break;
        }

        switch (opcode) {
        case 0x50:
        case 0x51:
        case 0x52:
        case 0x53:
        case 0x55:
        case 0x56:
        case 0x57: Push(regs[opcode & 7]); break;
        case 0x54: {
            // PUSH SP stores SP as it was before the push, as the processors from the 80286 on do.
            const uint16_t sp = regs[Sp];
            Push(sp);
            break;
        }
        case 0x58:
        case 0x59:
        case 0x5A:
        case 0x5B:
        case 0x5C:
        case 0x5D:
        case 0x5E:
        case 0x5F:
            // POP SP leaves SP at the value read, not 2 past it.
            regs[opcode & 7] = Pop();
            break;
        case 0x06: Push(segs[Es]); break;
        case 0x0E: Push(segs[Cs]); break;
        case 0x16: Push(segs[Ss]); break;
        case 0x1E: Push(segs[Ds]); break;
        case 0x07: segs[Es] = Pop(); break;
        case 0x17: segs[Ss] = Pop(); break;
        case 0x1F: segs[Ds] = Pop(); break;
        case 0x88:
        case 0x89:
        case 0x8A:
        case 0x8B: MoveWithModRm(opcode); break;
        case 0xEB: {
            const auto distance = static_cast<int8_t>(Fetch8());
            ip = static_cast<uint16_t>(ip + distance);
            break;
        }
        case 0xE9: {
            const uint16_t distance = Fetch16();
            ip = static_cast<uint16_t>(ip + distance);
            break;
        }
        case 0xCC:
            vector = 3;
            overrideSegment_ = -1;
            return Stop::Interrupt;
        case 0xCD:
            vector = Fetch8();
            overrideSegment_ = -1;
            return Stop::Interrupt;
        case 0xCA:
        case 0xCB: {
            const uint16_t release = opcode == 0xCA ? Fetch16() : 0;
            ip = Pop();
            segs[Cs] = Pop();
            regs[Sp] = static_cast<uint16_t>(regs[Sp] + release);
            overrideSegment_ = -1;
            return Stop::FarReturn;
        }
        default:
            // An instruction it cannot run takes no step.
            ++steps;
            ip = start;
            overrideSegment_ = -1;
            return Stop::UnknownOpcode;
        }
        overrideSegment_ = -1;
    }
    return Stop::OutOfSteps;
}

} // namespace brenix::machine
