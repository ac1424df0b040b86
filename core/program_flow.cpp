// Program flow: LJMP, AJMP, SJMP, JMP @A+DPTR, JZ/JNZ/JC/JNC, JB/JNB/JBC,
// DJNZ, CJNE, LCALL, ACALL, RET, RETI. The designed machine takes no
// interrupt; on the part RETI also holds off the next one for an instruction.
#include "operands.h"

using namespace core_detail;

namespace {

uint16_t LongAddress() { return static_cast<uint16_t>(OperandByte(1) << 8 | OperandByte(2)); }

// addr11: bits 15-11 from the following instruction (pc + 2), bits 10-8
// from the opcode's top three bits, bits 7-0 from operand byte 1.
uint16_t AbsoluteAddress() {
    const auto next = static_cast<uint16_t>(machine.pc + 2);
    return static_cast<uint16_t>((next & 0xF800) | (Opcode() >> 5) << 8 | OperandByte(1));
}

void LongJump() { machine.pc = LongAddress(); }
void AbsoluteJump() { machine.pc = AbsoluteAddress(); }
void ShortJump() { BranchIf(true, 2); }
void JumpIndirect() { machine.pc = static_cast<uint16_t>(Dptr() + Acc()); }

bool AccIsZero() { return Acc() == 0; }
bool AccIsNotZero() { return Acc() != 0; }
bool CarrySet() { return Carry(); }
bool CarryClear() { return !Carry(); }

template <bool (*Condition)()>
void JumpIf() {
    BranchIf(Condition(), 2);
}

void JumpIfBit() { BranchIf(DecodedBit(), 3); }
void JumpIfNotBit() { BranchIf(!DecodedBit(), 3); }

// The bit is cleared only when the branch is taken.
void JumpIfBitAndClear() {
    const bool set = DecodedBit();
    if (set) WriteDecodedBit(false);
    BranchIf(set, 3);
}

// The counter is written back before the test; no flag changes.
template <class Counter, int Length>
void DecrementJumpNotZero() {
    uint8_t& counter = Counter::Ref();
    --counter;
    BranchIf(counter != 0, Length);
}

// CY <- left < right (unsigned); branch when they differ.
template <class Left, class Right>
void CompareJumpNotEqual() {
    const uint8_t left = Left::Read();
    const uint8_t right = Right::Read();
    SetCarry(left < right);
    BranchIf(left != right, 3);
}

// Pushes the address of the following instruction, low byte first.
template <uint16_t (*Target)(), int Length>
void Call() {
    const uint16_t target = Target();
    PushAddress(static_cast<uint16_t>(machine.pc + Length));
    machine.pc = target;
}

void Return() { machine.pc = PopAddress(); }

// Ends the highest level in service, then returns as RET does.
void ReturnFromInterrupt() {
    uint8_t& levels = machine.inService;
    if (levels == 1) {
        levels = 0;
    } else if ((levels & 0x02) != 0) {
        levels &= 0x01;
    }
    if (machine.model != MachineModel::Designed) [[unlikely]]
        OnReturnFromInterrupt();
    Return();
}

}  // namespace

void InstallProgramFlow(OpcodeHandler* table) {
    table[0x02] = LongJump;
    InstallAbsoluteForms(table, 0x01, AbsoluteJump);
    table[0x80] = ShortJump;
    table[0x73] = JumpIndirect;

    table[0x60] = JumpIf<AccIsZero>;
    table[0x70] = JumpIf<AccIsNotZero>;
    table[0x40] = JumpIf<CarrySet>;
    table[0x50] = JumpIf<CarryClear>;
    table[0x20] = JumpIfBit;
    table[0x30] = JumpIfNotBit;
    table[0x10] = JumpIfBitAndClear;

    InstallRegisterForms(table, 0xD8, DecrementJumpNotZero<Register, 2>);
    table[0xD5] = DecrementJumpNotZero<Direct<1>, 3>;

    table[0xB4] = CompareJumpNotEqual<Accumulator, Immediate<1>>;
    table[0xB5] = CompareJumpNotEqual<Accumulator, Direct<1>>;
    InstallIndirectForms(table, 0xB6, CompareJumpNotEqual<Indirect, Immediate<1>>);
    InstallRegisterForms(table, 0xB8, CompareJumpNotEqual<Register, Immediate<1>>);

    table[0x12] = Call<LongAddress, 3>;
    InstallAbsoluteForms(table, 0x11, Call<AbsoluteAddress, 2>);
    table[0x22] = Return;
    table[0x32] = ReturnFromInterrupt;
}
