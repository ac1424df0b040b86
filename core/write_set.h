// Which internal RAM and SFR bytes an instruction writes, named from the
// machine state before it runs: what a data breakpoint needs to stop on a
// write that leaves the byte as it was. Only the instruction's own writes:
// the timers' counting is not one, nor is the refresh of PSW.P that follows
// every instruction (PSW is named only when the instruction itself writes
// it). External data memory (MOVX) is not iram and is never named.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/machine_state.h"
#include "core/opcode_info.h"
#include "core/operands.h"

namespace vardek {

struct WriteSet {
    std::uint8_t count = 0;
    std::array<std::uint8_t, 3> addresses{};  // the first `count` are used

    bool Contains(std::uint8_t address) const {
        for (unsigned i = 0; i < count; ++i)
            if (addresses[i] == address) return true;
        return false;
    }
};

// Inline, as a debugger with data breakpoints asks before every step: the
// per-opcode targets are fixed, the addresses they name are read here.
namespace write_set_detail {

// A byte an instruction may write, to be resolved against the machine.
enum class Target : std::uint8_t {
    None,
    Acc,
    B,
    Psw,
    Dpl,
    Dph,
    Register,   // Rn of the bank selected now
    Indirect,   // the byte Ri holds the address of
    DirectAt1,  // the address in operand byte 1
    DirectAt2,  // the address in operand byte 2 (MOV direct,direct)
    BitAt1,     // the byte holding the bit in operand byte 1
    SetBitAt1,  // the same, only while the bit is 1 (JBC clears it)
    Sp,
    AboveStack1,  // iram[SP + 1]
    AboveStack2,  // where a call pushes its second byte
};

using Targets = std::array<Target, 3>;  // Target::None after the last

// Indexed by the opcode byte.
extern const std::array<Targets, 256> targetsOf;

inline std::uint8_t CodeByte(std::uint16_t pc, int k) { return machine.code[static_cast<std::uint16_t>(pc + k)]; }

using core_detail::BankRegisterAddress;

inline std::uint8_t BitByte(std::uint8_t bitAddress) { return core_detail::LocateBit(bitAddress).byte; }
// As JBC tests it: a port bit in its latch.
inline bool BitIsSet(std::uint8_t bitAddress) {
    const core_detail::BitLocation bit = core_detail::LocateBit(bitAddress);
    return (core_detail::LatchOrByte(bit.byte) & bit.mask) != 0;
}

// Where a call's second pushed byte goes: one above the first, unless the
// first landed on SP itself (SP was 0x80) and made the return address's
// low byte the stack pointer.
inline std::uint8_t SecondPushAddress(std::uint16_t pc) {
    const auto first = static_cast<std::uint8_t>(machine.iram[sfr::SP] + 1);
    const auto returnLow = static_cast<std::uint8_t>(pc + opcodeInfo[machine.code[pc]].length);
    return static_cast<std::uint8_t>((first == sfr::SP ? returnLow : first) + 1);
}

// A byte reached as @Ri or the stack reaches it: the part has no RAM above
// 0x7F, and such a write is lost.
inline std::optional<std::uint8_t> IndirectByte(std::uint8_t address) {
    if (address >= 0x80 && machine.model == MachineModel::At89c2051) return std::nullopt;
    return address;
}

// The address a target names now; none when it writes nothing this time.
inline std::optional<std::uint8_t> Resolve(Target target, std::uint16_t pc) {
    const std::uint8_t opcode = machine.code[pc];
    switch (target) {
    case Target::None:
        return std::nullopt;
    case Target::Acc:
        return sfr::ACC;
    case Target::B:
        return sfr::B;
    case Target::Psw:
        return sfr::PSW;
    case Target::Dpl:
        return sfr::DPL;
    case Target::Dph:
        return sfr::DPH;
    case Target::Register:
        return BankRegisterAddress(opcode & 7u);
    case Target::Indirect:
        return IndirectByte(machine.iram[BankRegisterAddress(opcode & 1u)]);
    case Target::DirectAt1:
        return CodeByte(pc, 1);
    case Target::DirectAt2:
        return CodeByte(pc, 2);
    case Target::BitAt1:
        return BitByte(CodeByte(pc, 1));
    case Target::SetBitAt1:
        if (!BitIsSet(CodeByte(pc, 1))) return std::nullopt;
        return BitByte(CodeByte(pc, 1));
    case Target::Sp:
        return sfr::SP;
    case Target::AboveStack1:
        return IndirectByte(static_cast<std::uint8_t>(machine.iram[sfr::SP] + 1));
    case Target::AboveStack2:
        return IndirectByte(SecondPushAddress(pc));
    }
    return std::nullopt;
}

}  // namespace write_set_detail

// The bytes the instruction at `pc` writes when it runs against `machine`
// as it is now: its register bank, Ri, SP and the bit JBC tests are read
// here, so call it right before the step. A byte may be named twice (a
// push onto SP itself).
inline WriteSet InstructionWrites(std::uint16_t pc) {
    using namespace write_set_detail;
    WriteSet set;
    for (Target target : targetsOf[machine.code[pc]]) {
        if (target == Target::None) break;  // the targets come first
        if (const std::optional<std::uint8_t> address = Resolve(target, pc)) set.addresses[set.count++] = *address;
    }
    return set;
}

}  // namespace vardek
