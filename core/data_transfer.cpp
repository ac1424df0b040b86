// Data transfer: MOV, MOV DPTR, MOVC, MOVX, PUSH, POP, XCH, XCHD.
// Every handler reads all of its sources before it writes its destination.
#include "core/operands.h"

namespace vardek {

using namespace core_detail;

namespace {

// MOVC sources: program memory at A + base, wrapping at 0xFFFF.
struct CodeAtAPlusDptr {
    static uint8_t Read(unsigned) { return machine.code[static_cast<uint16_t>(Dptr() + Acc())]; }
};
// The base is the address of the following instruction.
struct CodeAtAPlusPc {
    static uint8_t Read(unsigned pc) { return machine.code[CodeAddress(pc, 1u + Acc())]; }
};

// MOVX locations: @DPTR, or @Ri with P2 as the high address byte.
struct ExternalAtDptr : Location<ExternalAtDptr> {
    static uint8_t& Ref(unsigned) { return machine.xram[Dptr()]; }
};
struct ExternalAtRi : Location<ExternalAtRi> {
    static uint8_t& Ref(unsigned pc) {
        return machine.xram[static_cast<uint16_t>(Sfr(sfr::P2) << 8 | BankRegister(Opcode(pc) & 1u))];
    }
};

template <class Destination, class Source, int Length>
unsigned Move(unsigned pc) {
    const uint8_t value = Source::Read(pc);
    Destination::Ref(pc) = value;
    return Advance(pc, Length);
}

// Operand bytes are the high byte, then the low byte.
unsigned MoveDptrImmediate(unsigned pc) {
    const uint8_t high = OperandByte(pc, 1);
    const uint8_t low = OperandByte(pc, 2);
    Sfr(sfr::DPH) = high;
    Sfr(sfr::DPL) = low;
    return Advance(pc, 3);
}

// SP is incremented before the source is read: PUSH SP stores the new SP.
unsigned Push(unsigned pc) {
    uint8_t& sp = Sfr(sfr::SP);
    ++sp;
    const uint8_t value = Direct<1>::Read(pc);
    StackByte(sp, true) = value;
    return Advance(pc, 2);
}

// The store comes first and SP is decremented from what it holds after it,
// so POP SP leaves SP one below the popped byte.
unsigned Pop(unsigned pc) {
    const uint8_t value = StackByte(Sfr(sfr::SP), false);
    Direct<1>::Ref(pc) = value;
    --Sfr(sfr::SP);
    return Advance(pc, 2);
}

// XCH is no read-modify-write instruction: a port is read at its pins
// before its latch is written.
template <class Other, int Length>
unsigned Exchange(unsigned pc) {
    const uint8_t oldOther = Other::Read(pc);
    uint8_t& other = Other::Ref(pc);
    const uint8_t oldAcc = Acc();
    Acc() = oldOther;
    other = oldAcc;
    return Advance(pc, Length);
}

// Swaps the low nibbles of A and @Ri; the high nibbles stay.
unsigned ExchangeDigit(unsigned pc) {
    uint8_t& other = Indirect::Ref(pc);
    const uint8_t oldAcc = Acc();
    const uint8_t oldOther = other;
    Acc() = static_cast<uint8_t>((oldAcc & 0xF0) | (oldOther & 0x0F));
    other = static_cast<uint8_t>((oldOther & 0xF0) | (oldAcc & 0x0F));
    return Advance(pc, 1);
}

// MOV A,<src> (row 0xE0), MOV <dst>,A (row 0xF0), XCH (row 0xC0) share the
// layout +5 direct, +6/+7 @Ri, +8..+F Rn.
void InstallMoves(OpcodeTables tables) {
    Install<Move<Accumulator, Immediate<1>, 2>>(tables, 0x74);
    Install<Move<Accumulator, Direct<1>, 2>>(tables, 0xE5);
    InstallIndirectForms<Move<Accumulator, Indirect, 1>>(tables, 0xE6);
    InstallRegisterForms<Move<Accumulator, Register, 1>>(tables, 0xE8);

    Install<Move<Direct<1>, Accumulator, 2>>(tables, 0xF5);
    InstallIndirectForms<Move<Indirect, Accumulator, 1>>(tables, 0xF6);
    InstallRegisterForms<Move<Register, Accumulator, 1>>(tables, 0xF8);

    InstallRegisterForms<Move<Register, Direct<1>, 2>>(tables, 0xA8);
    InstallRegisterForms<Move<Register, Immediate<1>, 2>>(tables, 0x78);

    Install<Move<Direct<1>, Immediate<2>, 3>>(tables, 0x75);
    Install<Move<Direct<2>, Direct<1>, 3>>(tables, 0x85);  // encoded source first
    InstallIndirectForms<Move<Direct<1>, Indirect, 2>>(tables, 0x86);
    InstallRegisterForms<Move<Direct<1>, Register, 2>>(tables, 0x88);

    InstallIndirectForms<Move<Indirect, Direct<1>, 2>>(tables, 0xA6);
    InstallIndirectForms<Move<Indirect, Immediate<1>, 2>>(tables, 0x76);

    Install<MoveDptrImmediate>(tables, 0x90);
}

}  // namespace

void InstallDataTransfer(OpcodeTables tables) {
    InstallMoves(tables);

    Install<Move<Accumulator, CodeAtAPlusDptr, 1>>(tables, 0x93);
    Install<Move<Accumulator, CodeAtAPlusPc, 1>>(tables, 0x83);

    Install<Move<Accumulator, ExternalAtDptr, 1>>(tables, 0xE0);
    InstallIndirectForms<Move<Accumulator, ExternalAtRi, 1>>(tables, 0xE2);
    Install<Move<ExternalAtDptr, Accumulator, 1>>(tables, 0xF0);
    InstallIndirectForms<Move<ExternalAtRi, Accumulator, 1>>(tables, 0xF2);

    Install<Push>(tables, 0xC0);
    Install<Pop>(tables, 0xD0);

    Install<Exchange<Direct<1>, 2>>(tables, 0xC5);
    InstallIndirectForms<Exchange<Indirect, 1>>(tables, 0xC6);
    InstallRegisterForms<Exchange<Register, 1>>(tables, 0xC8);
    InstallIndirectForms<ExchangeDigit>(tables, 0xD6);
}

}  // namespace vardek
