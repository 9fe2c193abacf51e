/*
 * The tests climb from the bare processor to whole programs. First, hand-assembled bytes run on a
 * Cpu and its registers, memory and stop reason are checked; then the mouse driver is called
 * directly. After that the mouse routine's bytes, decoded from kMouseCodeTable, run through
 * CallAbsolute or MouseCall inside RunInProgram, where the test can inspect the same driver
 * through the host's machine. The last group alters those bytes or supplies others, and expects
 * either a normal return or an illegal function call report on the screen.
 */
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "machine/cpu.h"
#include "machine/mouse_driver.h"
#include "mouse/mouse.h"
#include "mouse/mouse_code_table.h"
#include "services/run_time.h"
#include "support/test_host.h"

namespace brenix {
namespace {

using machine::Cpu;
using testing::RunInProgram;
using testing::TestHost;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------------
// The processor on its own

constexpr uint16_t kCodeSegment = 0x5000;

// A processor with distinct segments and base registers, and `code` at CS:0000.
struct CpuFixture {
    Cpu cpu;

    // The segments lie at least 1000h paragraphs, or 64 KB, apart, so the same offset in two
    // segments is two different bytes and a wrong default segment shows up. IP is left as Cpu
    // initialises it; the tests count on it being 0, where the code is placed.
    explicit CpuFixture(const Bytes& code) {
        cpu.segs[Cpu::Es] = 0x3000;
        cpu.segs[Cpu::Cs] = kCodeSegment;
        cpu.segs[Cpu::Ss] = 0x2000;
        cpu.segs[Cpu::Ds] = 0x1000;
        cpu.regs[Cpu::Bx] = 0x0100;
        cpu.regs[Cpu::Si] = 0x0020;
        cpu.regs[Cpu::Di] = 0x0030;
        cpu.regs[Cpu::Bp] = 0x0200;
        cpu.regs[Cpu::Sp] = 0x0F00;
        for (size_t i = 0; i < code.size(); ++i)
            cpu.Write8(kCodeSegment, static_cast<uint16_t>(i), code[i]);
    }

    // Cpu::Run counts its budget down through a reference. Here that is a local copy, so each call
    // starts with a full budget and the remainder is lost; tests that care about it call cpu.Run
    // directly.
    Cpu::Stop Run(int steps = 100) { return cpu.Run(steps); }
};

// Code followed by INT 21h, which stops the run just after it.
Bytes ThenStop(Bytes code) {
    // The run ends with IP just past these two bytes, so IP equals the size of the returned code
    // exactly when every byte before them was consumed as intended.
    code.push_back(0xCD);
    code.push_back(0x21);
    return code;
}

struct AddressCase {
    const char* what;
    uint8_t prefix;             // 0 for none
    Bytes modRmAndDisplacement; // with the reg field 0; the case's register is put in
    Cpu::Register reg;
    Cpu::Segment segment;
    uint16_t offset;
};

// Offsets follow from the fixture's registers: for {0x42, 0x7F}, BP 0200h + SI 0020h + 7Fh =
// 029Fh. One-byte displacements are signed, so 0x80 on [bx+di] gives 0130h - 80h = 00B0h. Sums
// wrap at 16 bits: 0100h + FF00h = 0000h. Forms based on BP default to SS, and a prefix overrides
// either default.
const AddressCase kAddressCases[] = {
    {"[bx+si]", 0, {0x00}, Cpu::Ax, Cpu::Ds, 0x0120},
    {"[bx+di]", 0, {0x01}, Cpu::Ax, Cpu::Ds, 0x0130},
    {"[bp+si] uses SS", 0, {0x02}, Cpu::Ax, Cpu::Ss, 0x0220},
    {"[bp+di] uses SS", 0, {0x03}, Cpu::Ax, Cpu::Ss, 0x0230},
    {"[si]", 0, {0x04}, Cpu::Cx, Cpu::Ds, 0x0020},
    {"[di]", 0, {0x05}, Cpu::Ax, Cpu::Ds, 0x0030},
    {"disp16 alone uses DS", 0, {0x06, 0x34, 0x12}, Cpu::Dx, Cpu::Ds, 0x1234},
    {"[bx]", 0, {0x07}, Cpu::Ax, Cpu::Ds, 0x0100},
    {"[bx+si+5]", 0, {0x40, 0x05}, Cpu::Ax, Cpu::Ds, 0x0125},
    {"[bx+si-2]", 0, {0x40, 0xFE}, Cpu::Ax, Cpu::Ds, 0x011E},
    {"[bx+di-128]", 0, {0x41, 0x80}, Cpu::Ax, Cpu::Ds, 0x00B0},
    {"[bp+si+127]", 0, {0x42, 0x7F}, Cpu::Ax, Cpu::Ss, 0x029F},
    {"[bp+di-1]", 0, {0x43, 0xFF}, Cpu::Ax, Cpu::Ss, 0x022F},
    {"[si+16]", 0, {0x44, 0x10}, Cpu::Ax, Cpu::Ds, 0x0030},
    {"[di-16]", 0, {0x45, 0xF0}, Cpu::Ax, Cpu::Ds, 0x0020},
    {"[bp+12] uses SS", 0, {0x46, 0x0C}, Cpu::Ax, Cpu::Ss, 0x020C},
    {"[bp-16] uses SS", 0, {0x46, 0xF0}, Cpu::Dx, Cpu::Ss, 0x01F0},
    {"[bx+2]", 0, {0x47, 0x02}, Cpu::Ax, Cpu::Ds, 0x0102},
    {"[bx+si+1000h]", 0, {0x80, 0x00, 0x10}, Cpu::Ax, Cpu::Ds, 0x1120},
    {"[bx+di+1234h]", 0, {0x81, 0x34, 0x12}, Cpu::Cx, Cpu::Ds, 0x1364},
    {"[bp+si+100h]", 0, {0x82, 0x00, 0x01}, Cpu::Ax, Cpu::Ss, 0x0320},
    {"[bp+di+8000h]", 0, {0x83, 0x00, 0x80}, Cpu::Ax, Cpu::Ss, 0x8230},
    {"[si+2000h]", 0, {0x84, 0x00, 0x20}, Cpu::Ax, Cpu::Ds, 0x2020},
    {"[di+7FFFh]", 0, {0x85, 0xFF, 0x7F}, Cpu::Ax, Cpu::Ds, 0x802F},
    {"[bp+1000h] uses SS", 0, {0x86, 0x00, 0x10}, Cpu::Ax, Cpu::Ss, 0x1200},
    {"[bx+FF00h] wraps within the segment", 0, {0x87, 0x00, 0xFF}, Cpu::Ax, Cpu::Ds, 0x0000},
    {"a word at the segment's last byte wraps to its first", 0, {0x06, 0xFF, 0xFF}, Cpu::Ax, Cpu::Ds, 0xFFFF},
    {"ES: on [bx]", 0x26, {0x07}, Cpu::Ax, Cpu::Es, 0x0100},
    {"SS: on [bx]", 0x36, {0x07}, Cpu::Ax, Cpu::Ss, 0x0100},
    {"DS: on [bp+0]", 0x3E, {0x46, 0x00}, Cpu::Ax, Cpu::Ds, 0x0200},
    {"CS: on disp16", 0x2E, {0x06, 0x00, 0x40}, Cpu::Ax, Cpu::Cs, 0x4000},
};

Bytes MoveInstruction(const AddressCase& c, uint8_t opcode) {
    Bytes code;
    if (c.prefix != 0) code.push_back(c.prefix);
    code.push_back(opcode);
    code.insert(code.end(), c.modRmAndDisplacement.begin(), c.modRmAndDisplacement.end());
    // The ModRM byte follows the opcode, at index 2 behind a prefix and index 1 otherwise. Its reg
    // field is bits 3 to 5: for DX, number 2, 0x06 becomes 0x16, and the load is 8B 16 34 12.
    code[c.prefix != 0 ? 2 : 1] |= static_cast<uint8_t>(c.reg << 3);
    return ThenStop(code);
}

TEST(Cpu, ModRmAddressingLoadsFromTheRightAddress) {
    for (const auto& c : kAddressCases) {
        SCOPED_TRACE(c.what);
        const Bytes code = MoveInstruction(c, 0x8B);
        CpuFixture f(code);
        const uint16_t segment = f.cpu.segs[c.segment];
        // Only the expected address holds the value, so a load from anywhere else reads something else.
        f.cpu.Write16(segment, c.offset, 0x5CA5);
        ASSERT_EQ(f.Run(), Cpu::Stop::Interrupt);
        EXPECT_EQ(f.cpu.regs[c.reg], 0x5CA5);
        EXPECT_EQ(f.cpu.ip, code.size()); // every displacement byte was taken
    }
}

TEST(Cpu, ModRmAddressingStoresToTheRightAddress) {
    for (const auto& c : kAddressCases) {
        SCOPED_TRACE(c.what);
        const Bytes code = MoveInstruction(c, 0x89);
        CpuFixture f(code);
        f.cpu.regs[c.reg] = 0x1234;
        // Copied after the code and the register are in place, so the run itself is the only
        // source of differences.
        const std::vector<uint8_t> before = f.cpu.memory;
        ASSERT_EQ(f.Run(), Cpu::Stop::Interrupt);
        EXPECT_EQ(f.cpu.ip, code.size());
        const uint16_t segment = f.cpu.segs[c.segment];
        EXPECT_EQ(f.cpu.Read16(segment, c.offset), 0x1234);
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += before[i] != f.cpu.memory[i];
        // This counts bytes whose value changed, so it also relies on the destination not already
        // holding 34h or 12h. A store that also touched another address would raise the count.
        EXPECT_EQ(changed, 2u);
        // The cast wraps the second byte's offset. For the case at FFFFh it checks offset 0000h of
        // the same segment, not the next physical byte.
        EXPECT_EQ(f.cpu.memory[Cpu::Physical(segment, static_cast<uint16_t>(c.offset + 1))], 0x12);
    }
}

TEST(Cpu, MovesBetweenRegistersInBothDirectionsAndInBytes) {
    // 8B moves r/m to reg and 89 moves reg to r/m, so one move has two encodings: in 8B C3 the reg
    // field is AX, in 89 D8 it is BX. Byte moves must keep the other half: AX 1111h with AH taken
    // from DL 44h becomes 4411h.
    const struct {
        const char* what;
        Bytes code;
        Cpu::Register changed;
        uint16_t value;
    } cases[] = {
        {"8B: mov ax, bx", {0x8B, 0xC3}, Cpu::Ax, 0x5566},
        {"89: mov ax, bx", {0x89, 0xD8}, Cpu::Ax, 0x5566},
        {"89: mov bp, sp", {0x89, 0xE5}, Cpu::Bp, 0x7788},
        {"8B: mov bp, sp", {0x8B, 0xEC}, Cpu::Bp, 0x7788},
        {"8B: mov si, di", {0x8B, 0xF7}, Cpu::Si, 0xDDEE},
        {"89: mov di, cx", {0x89, 0xCF}, Cpu::Di, 0x2222},
        {"8A: mov al, bh", {0x8A, 0xC7}, Cpu::Ax, 0x1155},
        {"8A: mov ah, dl", {0x8A, 0xE2}, Cpu::Ax, 0x4411},
        {"88: mov cl, ah", {0x88, 0xE1}, Cpu::Cx, 0x2211},
        {"88: mov bl, bh", {0x88, 0xFB}, Cpu::Bx, 0x5555},
        {"8A: mov dh, [bx+si]", {0x8A, 0x30}, Cpu::Dx, 0x9A44},
        {"8A: mov al, [bx+si+1]", {0x8A, 0x40, 0x01}, Cpu::Ax, 0x11B7},
    };
    // In the processor's own numbering: AX, CX, DX, BX, SP, BP, SI, DI. BX + SI is 5576h, where
    // the word B79Ah is placed below; its low byte 9Ah comes first, so [bx+si+1] reads B7h.
    const uint16_t initial[8] = {0x1111, 0x2222, 0x3344, 0x5566, 0x7788, 0x99AA, 0x0010, 0xDDEE};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CpuFixture f(ThenStop(c.code));
        std::copy(std::begin(initial), std::end(initial), f.cpu.regs);
        f.cpu.Write16(0x1000, 0x5576, 0xB79A); // at [bx+si]
        ASSERT_EQ(f.Run(), Cpu::Stop::Interrupt);
        // All eight registers are compared, so a write to the wrong one is caught as well as a
        // wrong value.
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(f.cpu.regs[r], r == c.changed ? c.value : initial[r]) << "register " << r;
        }
    }
}

TEST(Cpu, ByteStoresTouchOneByte) {
    CpuFixture f(ThenStop({0x88, 0x37, 0x88, 0x47, 0x01})); // mov [bx], dh; mov [bx+1], al
    f.cpu.regs[Cpu::Ax] = 0x00CC;
    f.cpu.regs[Cpu::Dx] = 0x33FF;
    // A guard just behind the two stores. If the store at 0101h wrote a whole word, AH would
    // overwrite the guard's low byte with 00h.
    f.cpu.Write16(0x1000, 0x0102, 0xEEEE);
    ASSERT_EQ(f.Run(), Cpu::Stop::Interrupt);
    // Little-endian: DH 33h lies at 0100h and AL CCh at 0101h.
    EXPECT_EQ(f.cpu.Read16(0x1000, 0x0100), 0xCC33);
    EXPECT_EQ(f.cpu.Read16(0x1000, 0x0102), 0xEEEE);
}

TEST(Cpu, PushAndPopEveryRegisterOnTheStackSegment) {
    // Pushing all but SP and popping them in the same order hands each value to its mirror register.
    CpuFixture f(ThenStop({0x50, 0x51, 0x52, 0x53, 0x55, 0x56, 0x57,    // push all but sp
                           0x58, 0x59, 0x5A, 0x5B, 0x5D, 0x5E, 0x5F})); // pop all but sp
    // SP keeps its fixture value of 0F00h, because it is the starting point for the stack
    // addresses checked below.
    const uint16_t initial[8] = {0xA0A0, 0xA1A1, 0xA2A2, 0xA3A3, 0x0F00, 0xA5A5, 0xA6A6, 0xA7A7};
    std::copy(std::begin(initial), std::end(initial), f.cpu.regs);
    ASSERT_EQ(f.Run(), Cpu::Stop::Interrupt);
    EXPECT_EQ(f.cpu.regs[Cpu::Ax], 0xA7A7);
    EXPECT_EQ(f.cpu.regs[Cpu::Cx], 0xA6A6);
    EXPECT_EQ(f.cpu.regs[Cpu::Dx], 0xA5A5);
    EXPECT_EQ(f.cpu.regs[Cpu::Bx], 0xA3A3);
    EXPECT_EQ(f.cpu.regs[Cpu::Bp], 0xA2A2);
    EXPECT_EQ(f.cpu.regs[Cpu::Si], 0xA1A1);
    EXPECT_EQ(f.cpu.regs[Cpu::Di], 0xA0A0);
    EXPECT_EQ(f.cpu.regs[Cpu::Sp], 0x0F00);
    // The words went below SP in SS, first pushed highest.
    EXPECT_EQ(f.cpu.Read16(0x2000, 0x0EFE), 0xA0A0);
    // Seven pushes move SP down by 14 bytes, from 0F00h to 0EF2h, where the last one, DI, lands.
    EXPECT_EQ(f.cpu.Read16(0x2000, 0x0EF2), 0xA7A7);
    // The same offset in DS must stay untouched, which shows that pushes go through SS.
    EXPECT_EQ(f.cpu.Read16(0x1000, 0x0EFE), 0);

    // SP itself: pushed as it was before the push, and popped as the value read.
    CpuFixture sp(ThenStop({0x54, 0x58, 0x53, 0x5C})); // push sp; pop ax; push bx; pop sp
    ASSERT_EQ(sp.Run(), Cpu::Stop::Interrupt);
    // The model follows the 80286 and later here; an 8086 would store the already lowered SP,
    // 0EFEh.
    EXPECT_EQ(sp.cpu.regs[Cpu::Ax], 0x0F00);
    // The popped value replaces SP entirely. Adding the usual 2 after loading it would give 0102h.
    EXPECT_EQ(sp.cpu.regs[Cpu::Sp], 0x0100);

    // Segment registers: ES and DS swap through the stack; CS and SS push; SS pops back.
    CpuFixture segs(ThenStop({0x06, 0x1E, 0x07, 0x1F, 0x16, 0x17, 0x0E, 0x58}));
    ASSERT_EQ(segs.Run(), Cpu::Stop::Interrupt);
    EXPECT_EQ(segs.cpu.segs[Cpu::Es], 0x1000);
    EXPECT_EQ(segs.cpu.segs[Cpu::Ds], 0x3000);
    EXPECT_EQ(segs.cpu.segs[Cpu::Ss], 0x2000);
    EXPECT_EQ(segs.cpu.regs[Cpu::Ax], kCodeSegment);
    EXPECT_EQ(segs.cpu.regs[Cpu::Sp], 0x0F00);
}

TEST(Cpu, FarReturnTakesCsIpAndReleasesItsCount) {
    // The return itself takes four bytes, then the count is added: 0F00h + 4 + 8 = 0F0Ch. The sum
    // wraps at 16 bits, so a count of FFFEh gives 0F04h - 2 = 0F02h. No INT 21h is needed at the
    // end because a far return stops the run by itself.
    const struct {
        Bytes code;
        uint16_t sp;
    } cases[] = {
        {{0xCB}, 0x0F04},
        {{0xCA, 0x08, 0x00}, 0x0F0C},
        {{0xCA, 0x00, 0x00}, 0x0F04},
        {{0xCA, 0x00, 0x01}, 0x1004},
        {{0xCA, 0xFE, 0xFF}, 0x0F02},
    };
    for (const auto& c : cases) {
        CpuFixture f(c.code);
        f.cpu.Write16(0x2000, 0x0F00, 0x1234); // IP
        f.cpu.Write16(0x2000, 0x0F02, 0x6000); // CS
        ASSERT_EQ(f.Run(), Cpu::Stop::FarReturn);
        EXPECT_EQ(f.cpu.ip, 0x1234);
        EXPECT_EQ(f.cpu.segs[Cpu::Cs], 0x6000);
        EXPECT_EQ(f.cpu.regs[Cpu::Sp], c.sp) << std::hex << int(c.code[0]);
    }
}

TEST(Cpu, StopsAtInterruptsUnknownOpcodesAndTheBudget) {
    CpuFixture interrupt({0xCD, 0x33, 0xCC});
    ASSERT_EQ(interrupt.Run(), Cpu::Stop::Interrupt);
    EXPECT_EQ(interrupt.cpu.vector, 0x33);
    // IP is already past the two-byte INT, which is what lets a caller serve the interrupt and
    // simply call Run again. The one-byte CCh that follows is vector 3.
    EXPECT_EQ(interrupt.cpu.ip, 2);
    ASSERT_EQ(interrupt.Run(), Cpu::Stop::Interrupt); // resumes after the first
    EXPECT_EQ(interrupt.cpu.vector, 3);

    CpuFixture unknown({0xF4});
    EXPECT_EQ(unknown.Run(), Cpu::Stop::UnknownOpcode);
    // On an unknown opcode IP stays on the offending byte.
    EXPECT_EQ(unknown.cpu.ip, 0);

    // Jumps count from the end of their own instruction. EB 03 at 0 goes to 2 + 3 = 5; E9 02 00 at
    // 5 goes to 8 + 2 = 10, where INT 21h ends the run with IP 12. Each F4h in between is an
    // unknown opcode, so a wrong target would stop the run differently.
    CpuFixture jumps(ThenStop({0xEB, 0x03, 0xF4, 0xF4, 0xF4, 0xE9, 0x02, 0x00, 0xF4, 0xF4}));
    EXPECT_EQ(jumps.Run(), Cpu::Stop::Interrupt);
    EXPECT_EQ(jumps.cpu.ip, 12);

    // EB FE jumps to itself: 2 - 2 = 0.
    CpuFixture loop({0xEB, 0xFE});
    int steps = 10'000;
    EXPECT_EQ(loop.cpu.Run(steps), Cpu::Stop::OutOfSteps);
    EXPECT_EQ(steps, 0);
    // With the budget already at 0, Run stops at once and does not start a new one.
    EXPECT_EQ(loop.cpu.Run(steps), Cpu::Stop::OutOfSteps);

    // A segment full of prefixes is no instruction that never ends.
    CpuFixture prefixes({});
    // Filling all of memory means that IP wrapping round the segment still finds another prefix,
    // so only the step budget can end this.
    std::fill(prefixes.cpu.memory.begin(), prefixes.cpu.memory.end(), uint8_t{0x26});
    EXPECT_EQ(prefixes.Run(1000), Cpu::Stop::OutOfSteps);
}

TEST(Cpu, RandomCodeAlwaysStops) {
    // The fixed seed makes a failing round repeatable. The Cpu is shared by all rounds, so later
    // ones also run over what earlier ones left in memory.
    std::mt19937 random(33);
    Cpu cpu;
    for (int round = 0; round < 3000; ++round) {
        for (uint16_t& reg : cpu.regs)
            reg = static_cast<uint16_t>(random());
        for (uint16_t& seg : cpu.segs)
            seg = static_cast<uint16_t>(random());
        cpu.ip = static_cast<uint16_t>(random());
        const size_t length = 1 + random() % 64;
        // Mostly the instructions it knows, so that runs get somewhere.
        static const uint8_t kKnown[] = {0x50, 0x53, 0x54, 0x5C, 0x5D, 0x1E, 0x07, 0x17, 0x1F, 0x26,
                                         0x36, 0x88, 0x89, 0x8A, 0x8B, 0xEB, 0xE9, 0xCD, 0xCA, 0xCB};
        for (size_t i = 0; i < length; ++i) {
            const auto byte =
                static_cast<uint8_t>(random() % 2 ? kKnown[random() % std::size(kKnown)] : random());
            // Both the address and IP + i wrap at 16 bits, so code may start near the end of the
            // segment and continue at its beginning.
            cpu.Write8(cpu.segs[Cpu::Cs], static_cast<uint16_t>(cpu.ip + i), byte);
        }
        // One budget covers all the resumed runs of a round. Since Run lowers it in place, code
        // that keeps raising interrupts or returning far still comes to an end.
        int steps = 10'000;
        Cpu::Stop stop = Cpu::Stop::Interrupt;
        while (stop == Cpu::Stop::Interrupt || stop == Cpu::Stop::FarReturn)
            stop = cpu.Run(steps);
        // The two must agree in both directions: an exhausted budget is reported as such, and an
        // unknown opcode must leave steps over.
        EXPECT_EQ(stop == Cpu::Stop::OutOfSteps, steps == 0);
        ASSERT_EQ(cpu.memory.size(), Cpu::kMemorySize);
    }
}

// ---------------------------------------------------------------------------------------------------
// The mouse driver

TEST(MouseDriver, MovesAreHeldToTheLimits) {
    machine::MouseDriver mouse;
    // No reset has been done, so this shows that a new driver already holds the pointer to 0..639
    // by 0..479.
    mouse.MoveTo(-10, 900);
    EXPECT_EQ(mouse.X(), 0);
    EXPECT_EQ(mouse.Y(), 479);
    // Service 7 takes the horizontal range in CX and DX. The registers are unsigned, so -20
    // travels as FFECh and has to be read back as signed.
    machine::MouseRegisters limits{7, 0, static_cast<uint16_t>(-20), 100};
    mouse.Interrupt(limits);
    mouse.MoveTo(-30, 5);
    EXPECT_EQ(mouse.X(), -20);
    mouse.MoveTo(300, 5);
    EXPECT_EQ(mouse.X(), 100);
    EXPECT_EQ(mouse.Y(), 5);
}

// ---------------------------------------------------------------------------------------------------
// The mouse routine, run through CallAbsolute in a program

std::string MouseRoutine() {
    // The table holds hexadecimal bytes as text separated by commas. A std::string can carry them
    // because it keeps its own length, so zero bytes inside the code do no harm.
    std::string bytes;
    for (const std::string_view line : kMouseCodeTable) {
        size_t start = 0;
        while (start < line.size()) {
            size_t end = line.find(',', start);
            if (end == std::string_view::npos) end = line.size();
            // The copy gives strtol the terminating zero that a string_view does not promise.
            const std::string item(line.substr(start, end - start));
            bytes.push_back(static_cast<char>(std::strtol(item.c_str(), nullptr, 16)));
            // For the last item this steps past the end of the line and ends the loop; after a
            // trailing comma it equals the line's size, so no empty item is decoded as 0.
            start = end + 1;
        }
    }
    return bytes;
}

struct Regs {
    // The four variables handed to the routine. AX selects the mouse service, and the routine
    // writes its answers back into the same four.
    int16_t ax = 0, bx = 0, cx = 0, dx = 0;
    bool operator==(const Regs&) const = default;
};

// Lets a failed comparison print the four values rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const Regs& r) {
    return out << "{" << r.ax << ", " << r.bx << ", " << r.cx << ", " << r.dx << "}";
}

// `in` is a private copy whose fields CallAbsolute overwrites, so the caller's values are kept and
// the result comes back as a new value. If the routine is refused, the program ends inside the
// call and nothing is returned.
Regs Call(const std::string& code, Regs in) {
    CallAbsolute(code, in.ax, in.bx, in.cx, in.dx);
    return in;
}

Regs Mouse(Regs in) {
    return Call(MouseRoutine(), in);
}

TEST(MouseRoutine, IsTheFiftySevenBytesOfTheTable) {
    const std::string code = MouseRoutine();
    ASSERT_EQ(code.size(), 57u);
    // push bp, then mov bp, sp: the frame through which the routine reaches its arguments.
    EXPECT_EQ(code.substr(0, 3), "\x55\x89\xE5");
    // A far return releasing 8 bytes, the four two-byte addresses. The length is given because the
    // last byte is zero.
    EXPECT_EQ(code.substr(54), std::string("\xCA\x08\x00", 3));
}

TEST(MouseRoutine, ResetAnswersAndHidesThePointerWithinTheWholeScreen) {
    TestHost host;
    machine::MouseDriver& mouse = host.GetMachine().mouse;
    // The driver is first put into a state that a reset has to undo: range -50..-10 by 10..300,
    // pointer at -30, 200 and shown. This goes straight to the driver, not through the routine.
    machine::MouseRegisters setUp{7, 0, static_cast<uint16_t>(-50), static_cast<uint16_t>(-10)};
    mouse.Interrupt(setUp);
    setUp = {8, 0, 10, 300};
    mouse.Interrupt(setUp);
    mouse.MoveTo(-30, 200);
    setUp = {1, 0, 0, 0};
    mouse.Interrupt(setUp);
    ASSERT_TRUE(mouse.PointerVisible());
    ASSERT_EQ(mouse.X(), -30);

    EXPECT_EQ(RunInProgram(host,
                           [&] {
                               EXPECT_EQ(Mouse({0, 0, 0, 0}), (Regs{-1, 2, 0, 0}));
                               // The second call starts with other values to show that BX is
                               // overwritten with 2 whatever it held, while CX and DX come back
                               // unchanged.
                               EXPECT_EQ(Mouse({0, 9, 5, 6}), (Regs{-1, 2, 5, 6}));
                           }),
              0);
    EXPECT_EQ(mouse.Visibility(), -1);
    EXPECT_EQ(mouse.MinX(), 0);
    EXPECT_EQ(mouse.MaxX(), 639);
    EXPECT_EQ(mouse.MinY(), 0);
    EXPECT_EQ(mouse.MaxY(), 479);
    EXPECT_EQ(mouse.X(), 0); // held into the new range, not moved elsewhere
    EXPECT_EQ(mouse.Y(), 200);
}

TEST(MouseRoutine, ShowAndHideKeepTheVisibilityCounter) {
    TestHost host;
    // The steps form one sequence, each starting from the counter the last one left. Showing stops
    // at 0, so a second show has no effect, but hides add up: after two hides the counter is -2
    // and it takes two shows to make the pointer visible again.
    const struct {
        int16_t service;
        int visibility;
    } steps[] = {{0, -1}, {1, 0}, {1, 0}, {2, -1}, {2, -2}, {1, -1}, {1, 0}, {2, -1}, {0, -1}, {1, 0}};
    EXPECT_EQ(RunInProgram(host,
                           [&] {
                               for (const auto& step : steps) {
                                   Mouse({step.service, 0, 0, 0});
                                   const machine::MouseDriver& mouse = host.GetMachine().mouse;
                                   EXPECT_EQ(mouse.Visibility(), step.visibility);
                                   EXPECT_EQ(mouse.PointerVisible(), step.visibility == 0);
                               }
                           }),
              0);
}

TEST(MouseRoutine, StatusGivesButtonBitsAndPosition) {
    TestHost host;
    // Bit 0 of BX is the left button and bit 1 the right, so both together give 3.
    const struct {
        bool left, right;
        int x, y;
        int16_t bx;
    } cases[] = {
        {false, false, 320, 240, 0},
        {true, false, 10, 467, 1},
        {false, true, 639, 0, 2},
        {true, true, 0, 479, 3},
    };
    EXPECT_EQ(RunInProgram(
                  host,
                  [&] {
                      // The reset gives the whole screen as range, so that positions at its edges,
                      // such as 639 and 479, are not held back.
                      Mouse({0, 0, 0, 0});
                      for (const auto& c : cases) {
                          host.GetMachine().mouse.SetButtons(c.left, c.right);
                          host.GetMachine().mouse.MoveTo(c.x, c.y);
                          const Regs expected{3, c.bx, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)};
                          EXPECT_EQ(Mouse({3, 0, 0, 0}), expected);
                      }
                  }),
              0);
}

TEST(MouseRoutine, LimitsHoldThePointerAndTakeAReversedPair) {
    TestHost host;
    machine::MouseDriver& mouse = host.GetMachine().mouse;
    EXPECT_EQ(RunInProgram(host,
                           [&] {
                               Mouse({0, 0, 0, 0});
                               mouse.MoveTo(600, 400);
                               // The larger limit comes first; the driver orders the pair itself
                               // and gets 100..500, while the variables keep the order they were
                               // passed in.
                               EXPECT_EQ(Mouse({7, 0, 500, 100}),
                                         (Regs{7, 0, 500, 100})); // the registers come back as they went
                               EXPECT_EQ(mouse.MinX(), 100);
                               EXPECT_EQ(mouse.MaxX(), 500);
                               Mouse({8, 0, 50, 300});
                               EXPECT_EQ(mouse.MinY(), 50);
                               EXPECT_EQ(mouse.MaxY(), 300);
                               // The pointer was at 600, 400 and nothing has moved it since, so
                               // the new limits alone must have brought it to 500, 300.
                               EXPECT_EQ(Mouse({3, 0, 0, 0}), (Regs{3, 0, 500, 300}));
                               // Reversed and negative at once: the range becomes -100..-40, and
                               // the pointer at 500 is pulled to its upper end, -40.
                               Mouse({7, 0, -40, -100});
                               EXPECT_EQ(mouse.MinX(), -100);
                               EXPECT_EQ(mouse.MaxX(), -40);
                               EXPECT_EQ(Mouse({3, 0, 0, 0}).cx, -40);

                               // The range every screen sets: nothing past 638 and 478.
                               Mouse({0, 0, 0, 0});
                               Mouse({7, 0, 0, 638});
                               Mouse({8, 0, 0, 478});
                               const struct {
                                   int x, y;
                                   int16_t readX, readY;
                               } moves[] = {{639, 479, 638, 478},
                                            {5000, 5000, 638, 478},
                                            {-3, -3, 0, 0},
                                            {638, 10, 638, 10}};
                               for (const auto& m : moves) {
                                   mouse.MoveTo(m.x, m.y);
                                   const Regs read = Mouse({3, 0, 0, 0});
                                   EXPECT_EQ(read.cx, m.readX);
                                   EXPECT_EQ(read.dx, m.readY);
                               }
                           }),
              0);
}

TEST(MouseRoutine, WithoutADriverNoRegisterChanges) {
    TestHost host;
    // The routine itself still runs; it is the mouse interrupt that goes unanswered.
    host.GetMachine().mouse.present = false;
    EXPECT_EQ(RunInProgram(host,
                           [&] {
                               EXPECT_EQ(Mouse({0, 0, 0, 0}), (Regs{0, 0, 0, 0}));
                               EXPECT_EQ(Mouse({3, 4, 5, 6}), (Regs{3, 4, 5, 6}));
                               Mouse({1, 0, 0, 0});
                           }),
              0);
    EXPECT_EQ(host.GetMachine().mouse.Visibility(), -1); // the show did not reach a driver
}

// Counts how often the machine consults its host before a mouse read, and can answer the next one
// with a request to quit.
class ReadCountingHost : public TestHost {
public:
    int reads = 0;
    bool quit = false;
    machine::HostAnswer BeforeMouseRead() override {
        ++reads;
        return quit ? machine::HostAnswer::Quit : machine::HostAnswer::Continue;
    }
};

TEST(MouseRoutine, OnlyStatusReadsAskTheHostFirst) {
    ReadCountingHost host;
    host.GetMachine().mouse.MoveTo(10, 20);
    EXPECT_EQ(RunInProgram(host,
                           [&] {
                               // Reset, show and limits go by without consulting the host; the
                               // status read below is the first call that does.
                               Mouse({0, 0, 0, 0});
                               Mouse({1, 0, 0, 0});
                               Mouse({7, 0, 0, 638});
                               EXPECT_EQ(host.reads, 0);
                               Mouse({3, 0, 0, 0});
                               EXPECT_EQ(host.reads, 1);
                           }),
              0);

    // A host that quits ends the program there, with no report.
    host.quit = true;
    // Stays false if the program is ended from within the call, since the statement after it is
    // then not reached.
    bool after = false;
    EXPECT_EQ(RunInProgram(host,
                           [&] {
                               Mouse({3, 0, 0, 0});
                               after = true;
                           }),
              0);
    EXPECT_FALSE(after);
    // An error report waits for a key, so no key wait means that no report was shown.
    EXPECT_EQ(host.keyWaits, 0);
}

// ---------------------------------------------------------------------------------------------------
// Routines the machine cannot run

// Runs `body` in a program and returns the screen as the error report waited for its key (empty when
// there was no report).
std::vector<std::string> ReportOf(TestHost& host, const std::function<void()>& body) {
    std::vector<std::string> shown;
    // One key is enough for the report to finish waiting. The screen is copied at the moment of
    // the wait, while the report is still on it; without a report the callback does not fill
    // `shown`, so an empty result means a normal end.
    host.keys = {'k'};
    host.onKeyWait = [&](TestHost& h) { shown = h.Text(); };
    EXPECT_EQ(RunInProgram(host, body), 0);
    return shown;
}

bool ShowsIllegalFunctionCall(const std::vector<std::string>& rows) {
    const std::regex report("Illegal function call in module BRENIX   at address [0-9A-F]{4}:[0-9A-F]{4}");
    // regex_match has to cover the whole row, so extra text on either side of the report makes it
    // fail. The address may be any, since it depends on where the routine ran.
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return std::regex_match(row, report); });
}

std::string Changed(std::string code, std::string_view from, std::string_view to) {
    // The pattern must occur exactly once, so that a test changes the instruction it means to. If
    // it is missing, the expectation is recorded and replace then throws std::out_of_range. The
    // replacement may differ in length, which shifts everything behind it.
    const size_t at = code.find(from);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(code.find(from, at + 1), std::string::npos);
    code.replace(at, from.size(), to);
    return code;
}

// Changing single instructions must change the result in the matching way, which a host that
// recognised the routine and answered in its place could not do. After push bp and mov bp, sp, the
// saved BP and the far return address take 6 bytes, so the four addresses lie at [bp+6] to
// [bp+0Ch], the first variable's being the highest.
TEST(CallAbsolute, RunsTheBytesForReal) {
    // The third variable stored from DX rather than CX: the routine now hands back y twice.
    const std::string storesDx = Changed(MouseRoutine(), "\x89\x0F", "\x89\x17");
    // BX loaded from the first variable's address instead of the second's.
    const std::string loadsFirst = Changed(MouseRoutine(), "\x8B\x5E\x0A\x8B\x07", "\x8B\x5E\x0C\x8B\x07");
    TestHost host;
    host.GetMachine().mouse.MoveTo(100, 200);
    EXPECT_EQ(RunInProgram(host,
                           [&] {
                               EXPECT_EQ(Mouse({3, 0, 0, 0}), (Regs{3, 0, 100, 200}));
                               EXPECT_EQ(Call(storesDx, {3, 0, 0, 0}), (Regs{3, 0, 200, 200}));
                               // A service the driver does not know hands the registers back, BX now a copy
                               // of AX.
                               EXPECT_EQ(Mouse({5, 9, 0, 0}), (Regs{5, 9, 0, 0}));
                               EXPECT_EQ(Call(loadsFirst, {5, 9, 0, 0}), (Regs{5, 5, 0, 0}));
                           }),
              0);
}

// A far return that removes the four addresses: the shortest routine that comes back.
const std::string kReturn("\xCA\x08\x00", 3);

TEST(CallAbsolute, ARoutineItCannotRunIsAnIllegalFunctionCall) {
    // The jump ends at offset 3, and 3 + 7FFAh = 7FFDh, three bytes before the end of the 8000h.
    // The zeros between are skipped, and the far return is reached only if the routine is kept to
    // its last byte.
    std::string longest(0x8000, '\0');
    longest[0] = '\xE9'; // jmp to the last three bytes, a retf 8
    longest[1] = '\xFA';
    longest[2] = '\x7F';
    longest.replace(longest.size() - 3, 3, kReturn);
    // The loop of mouse calls stops the processor at each INT 33h, so it ends only if one budget
    // spans all the resumptions. In 58 CB, the pop takes the return IP, and the far return then
    // uses the return CS as IP. The lone CB does come back to the right place, but with 8 bytes
    // still on the stack. The "too long" case is a single byte over the longest routine that is
    // accepted.
    const struct {
        const char* what;
        std::string code;
    } cases[] = {
        {"another interrupt", Changed(MouseRoutine(), "\xCD\x33", "\xCD\x21")},
        {"int 3", "\xCC"},
        {"an unknown opcode", Changed(MouseRoutine(), "\x1E\x07", "\xF4\x07")},
        {"an endless loop", "\xEB\xFE"},
        {"an endless loop of mouse calls", "\xCD\x33\xEB\xFC"},
        {"nothing to run", ""},
        {"a return that misses the end mark", "\x58\xCB"},
        {"a return with a count that misses it", std::string("\x58\x58\xCA\x04\x00", 5)},
        {"too long", longest + '\xCB'},
        {"a return that leaves the four addresses on the stack", "\xCB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case keeps screen, keys and mouse state from carrying over.
        TestHost host;
        bool after = false;
        EXPECT_TRUE(ShowsIllegalFunctionCall(ReportOf(host, [&] {
            Call(c.code, {0, 0, 0, 0});
            after = true;
        })));
        // The report alone would not show that the program ended; the statement behind the call
        // must not have run either.
        EXPECT_FALSE(after);
    }

    // What it can run comes back, of any length up to the longest.
    TestHost host;
    EXPECT_TRUE(ReportOf(host, [&] {
                    // The shortest routine touches none of the variables, so they come back as
                    // passed.
                    EXPECT_EQ(Call(kReturn, {1, 2, 3, 4}), (Regs{1, 2, 3, 4}));
                    EXPECT_EQ(Call(longest, {1, 2, 3, 4}), (Regs{1, 2, 3, 4}));
                    EXPECT_EQ(Mouse({0, 0, 0, 0}).ax, -1);
                }).empty());
}

// The mouse routine that neither saves BP nor puts it back: `push bp` and `pop bp` gone and every
// [bp+n] two bytes nearer, so that it still reads and writes the four variables.
std::string WithoutSavingBp(std::string code) {
    // Without the push, SP is two higher when BP is set from it, so an address formerly at
    // [bp+0Ch] is now at [bp+0Ah].
    code = Changed(code, "\x55\x89\xE5", "\x89\xE5");
    // Finds each 8B 5E n, which is mov bx, [bp+n], and lowers n by 2. The search resumes behind
    // the displacement, so no instruction is adjusted twice.
    for (size_t at = code.find("\x8B\x5E"); at != std::string::npos; at = code.find("\x8B\x5E", at + 3))
        code[at + 2] = static_cast<char>(code[at + 2] - 2);
    return Changed(code, "\x5D\xCA", "\xCA");
}

// The caller's stack and frame pointers must be as they were when the routine comes back: the mouse
// routine with one of its stack steps changed leaves the caller's frame broken, and MouseCall reports it.
TEST(CallAbsolute, ARoutineThatBreaksTheCallersFrameIsAnIllegalFunctionCall) {
    const std::string routine = MouseRoutine();
    const struct {
        const char* what;
        std::string code;
    } cases[] = {
        {"releasing half the addresses", Changed(routine, std::string("\xCA\x08\x00", 3), "\xCA\x04\x00")},
        {"releasing two more bytes", Changed(routine, std::string("\xCA\x08\x00", 3), "\xCA\x0A\x00")},
        // Runs to the far return with SP right, but BP never saved nor put back.
        {"BP not popped", WithoutSavingBp(routine)},
        // Returns to the right place with SP right, but BP left at the routine's frame.
        {"BP popped into another register", Changed(routine, "\x5D\xCA", "\x5E\xCA")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        int calls = 0;
        const std::vector<std::string> report = ReportOf(host, [&] {
            // MouseCall takes no code argument, so the altered routine has to be in mouseCode
            // before the call.
            mouseCode = c.code;
            int16_t ax = 0, bx = 0, cx = 0, dx = 0;
            MouseCall(ax, bx, cx, dx);
            ++calls;
        });
        EXPECT_TRUE(ShowsIllegalFunctionCall(report));
        EXPECT_EQ(calls, 0) << "the program went on after the call";
    }

    // The shipped routine keeps the frame, call after call: the stack does not creep.
    TestHost host;
    EXPECT_TRUE(ReportOf(host, [&] {
                    mouseCode = routine;
                    // Repetition brings out small losses: two bytes left on the stack by each call
                    // would add up to 2000.
                    for (int i = 0; i < 1000; ++i) {
                        int16_t ax = 3, bx = 0, cx = 0, dx = 0;
                        MouseCall(ax, bx, cx, dx);
                    }
                }).empty());
}

TEST(CallAbsolute, RandomRoutinesEndWithAReturnOrAReport) {
    // Seeded, so that a failing round number leads back to the same bytes.
    std::mt19937 random(57);
    const std::string routine = MouseRoutine();
    TestHost host;
    for (int round = 0; round < 1500; ++round) {
        std::string code;
        // 0 to 79 bytes, so empty routines are tried too.
        const size_t length = random() % 80;
        for (size_t i = 0; i < length; ++i) {
            // Half the bytes from the mouse routine, so that runs get past the first instruction.
            code.push_back(random() % 2 ? routine[random() % routine.size()] : static_cast<char>(random()));
        }
        // Refilled each round because a report uses up the key. The host itself is shared, so
        // mouse state carries from round to round.
        host.keys = {'k'};
        Regs regs{static_cast<int16_t>(random() % 10), 0, 0, 0};
        // RunInProgram gives 0 both after a normal return and after a report, so either outcome
        // passes; what the test rules out is a crash, a hang or another exit code.
        ASSERT_EQ(RunInProgram(host, [&] { Call(code, regs); }), 0) << "round " << round;
    }
}

} // namespace
} // namespace brenix
