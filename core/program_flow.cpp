// Program flow: LJMP, AJMP, SJMP, JMP @A+DPTR, JZ/JNZ/JC/JNC, JB/JNB/JBC,
// DJNZ, CJNE, LCALL, ACALL, RET, RETI. The designed machine takes no
// interrupt; on the part RETI also holds off the next one for an instruction.
#include "core/operands.h"

namespace vardek {

using namespace core_detail;

namespace {

unsigned LongAddress(unsigned pc) { return static_cast<unsigned>(OperandByte(pc, 1) << 8 | OperandByte(pc, 2)); }

// addr11: bits 15-11 from the following instruction (pc + 2), bits 10-8
// from the opcode's top three bits, bits 7-0 from operand byte 1.
unsigned AbsoluteAddress(unsigned pc) {
    const unsigned next = CodeAddress(pc, 2);
    return (next & 0xF800u) | (Opcode(pc) >> 5) << 8 | OperandByte(pc, 1);
}

unsigned LongJump(unsigned pc) { return LongAddress(pc); }
unsigned AbsoluteJump(unsigned pc) { return AbsoluteAddress(pc); }
unsigned ShortJump(unsigned pc) { return BranchIf(pc, true, 2); }
unsigned JumpIndirect(unsigned) { return static_cast<uint16_t>(Dptr() + Acc()); }

bool AccIsZero() { return Acc() == 0; }
bool AccIsNotZero() { return Acc() != 0; }
bool CarrySet() { return Carry(); }
bool CarryClear() { return !Carry(); }

template <bool (*Condition)()>
unsigned JumpIf(unsigned pc) {
    return BranchIf(pc, Condition(), 2);
}

unsigned JumpIfBit(unsigned pc) { return BranchIf(pc, DecodedBit(pc), 3); }
unsigned JumpIfNotBit(unsigned pc) { return BranchIf(pc, !DecodedBit(pc), 3); }

// The bit is cleared only when the branch is taken. A port bit is tested in
// its latch, as the other read-modify-write instructions read it.
unsigned JumpIfBitAndClear(unsigned pc) {
    const bool set = DecodedLatchBit(pc);
    if (set) WriteDecodedBit(false);
    return BranchIf(pc, set, 3);
}

// The counter is written back before the test; no flag changes.
template <class Counter, int Length>
unsigned DecrementJumpNotZero(unsigned pc) {
    uint8_t& counter = Counter::Ref(pc);
    --counter;
    return BranchIf(pc, counter != 0, Length);
}

// CY <- left < right (unsigned); branch when they differ.
template <class Left, class Right>
unsigned CompareJumpNotEqual(unsigned pc) {
    const uint8_t left = Left::Read(pc);
    const uint8_t right = Right::Read(pc);
    SetCarry(left < right);
    return BranchIf(pc, left != right, 3);
}

// Pushes the address of the following instruction, low byte first.
template <unsigned (*Target)(unsigned), int Length>
unsigned Call(unsigned pc) {
    const unsigned target = Target(pc);
    PushAddress(static_cast<uint16_t>(Advance(pc, Length)));
    return target;
}

unsigned Return(unsigned) { return PopAddress(); }

// Ends the highest level in service, then returns as RET does.
unsigned ReturnFromInterrupt(unsigned pc) {
    uint8_t& levels = machine.inService;
    if (levels == 1) {
        levels = 0;
    } else if ((levels & 0x02) != 0) {
        levels &= 0x01;
    }
    if (machine.model != MachineModel::Designed) [[unlikely]]
        OnReturnFromInterrupt();
    return Return(pc);
}

}  // namespace

void InstallProgramFlow(OpcodeTables tables) {
    Install<LongJump>(tables, 0x02);
    InstallAbsoluteForms<AbsoluteJump>(tables, 0x01);
    Install<ShortJump>(tables, 0x80);
    Install<JumpIndirect>(tables, 0x73);

    Install<JumpIf<AccIsZero>>(tables, 0x60);
    Install<JumpIf<AccIsNotZero>>(tables, 0x70);
    Install<JumpIf<CarrySet>>(tables, 0x40);
    Install<JumpIf<CarryClear>>(tables, 0x50);
    Install<JumpIfBit>(tables, 0x20);
    Install<JumpIfNotBit>(tables, 0x30);
    Install<JumpIfBitAndClear>(tables, 0x10);

    InstallRegisterForms<DecrementJumpNotZero<Register, 2>>(tables, 0xD8);
    Install<DecrementJumpNotZero<Direct<1>, 3>>(tables, 0xD5);

    Install<CompareJumpNotEqual<Accumulator, Immediate<1>>>(tables, 0xB4);
    Install<CompareJumpNotEqual<Accumulator, Direct<1>>>(tables, 0xB5);
    InstallIndirectForms<CompareJumpNotEqual<Indirect, Immediate<1>>>(tables, 0xB6);
    InstallRegisterForms<CompareJumpNotEqual<Register, Immediate<1>>>(tables, 0xB8);

    Install<Call<LongAddress, 3>>(tables, 0x12);
    InstallAbsoluteForms<Call<AbsoluteAddress, 2>>(tables, 0x11);
    Install<Return>(tables, 0x22);
    Install<ReturnFromInterrupt>(tables, 0x32);
}

}  // namespace vardek
