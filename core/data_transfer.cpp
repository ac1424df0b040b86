// Data transfer: MOV, MOV DPTR, MOVC, MOVX, PUSH, POP, XCH, XCHD.
// Every handler reads all of its sources before it writes its destination.
#include "operands.h"

using namespace core_detail;

namespace {

// MOVC sources: program memory at A + base, wrapping at 0xFFFF.
struct CodeAtAPlusDptr {
    static uint8_t Read() { return machine.code[static_cast<uint16_t>(Dptr() + Acc())]; }
};
// The base is the address of the following instruction.
struct CodeAtAPlusPc {
    static uint8_t Read() { return machine.code[static_cast<uint16_t>(machine.pc + 1 + Acc())]; }
};

// MOVX locations: @DPTR, or @Ri with P2 as the high address byte.
struct ExternalAtDptr : Location<ExternalAtDptr> {
    static uint8_t& Ref() { return machine.xram[Dptr()]; }
};
struct ExternalAtRi : Location<ExternalAtRi> {
    static uint8_t& Ref() {
        return machine.xram[static_cast<uint16_t>(Sfr(sfr::P2) << 8 | BankRegister(Opcode() & 1u))];
    }
};

template <class Destination, class Source, int Length>
void Move() {
    const uint8_t value = Source::Read();
    Destination::Ref() = value;
    Advance(Length);
}

// Operand bytes are the high byte, then the low byte.
void MoveDptrImmediate() {
    const uint8_t high = OperandByte(1);
    const uint8_t low = OperandByte(2);
    Sfr(sfr::DPH) = high;
    Sfr(sfr::DPL) = low;
    Advance(3);
}

// SP is incremented before the source is read: PUSH SP stores the new SP.
void Push() {
    uint8_t& sp = Sfr(sfr::SP);
    ++sp;
    const uint8_t value = Direct<1>::Read();
    StackByte(sp, true) = value;
    Advance(2);
}

// The store comes first and SP is decremented from what it holds after it,
// so POP SP leaves SP one below the popped byte.
void Pop() {
    const uint8_t value = StackByte(Sfr(sfr::SP), false);
    Direct<1>::Ref() = value;
    --Sfr(sfr::SP);
    Advance(2);
}

template <class Other, int Length>
void Exchange() {
    uint8_t& other = Other::Ref();
    const uint8_t oldAcc = Acc();
    const uint8_t oldOther = other;
    Acc() = oldOther;
    other = oldAcc;
    Advance(Length);
}

// Swaps the low nibbles of A and @Ri; the high nibbles stay.
void ExchangeDigit() {
    uint8_t& other = Indirect::Ref();
    const uint8_t oldAcc = Acc();
    const uint8_t oldOther = other;
    Acc() = static_cast<uint8_t>((oldAcc & 0xF0) | (oldOther & 0x0F));
    other = static_cast<uint8_t>((oldOther & 0xF0) | (oldAcc & 0x0F));
    Advance(1);
}

// MOV A,<src> (row 0xE0), MOV <dst>,A (row 0xF0), XCH (row 0xC0) share the
// layout +5 direct, +6/+7 @Ri, +8..+F Rn.
void InstallMoves(OpcodeHandler* table) {
    table[0x74] = Move<Accumulator, Immediate<1>, 2>;
    table[0xE5] = Move<Accumulator, Direct<1>, 2>;
    InstallIndirectForms(table, 0xE6, Move<Accumulator, Indirect, 1>);
    InstallRegisterForms(table, 0xE8, Move<Accumulator, Register, 1>);

    table[0xF5] = Move<Direct<1>, Accumulator, 2>;
    InstallIndirectForms(table, 0xF6, Move<Indirect, Accumulator, 1>);
    InstallRegisterForms(table, 0xF8, Move<Register, Accumulator, 1>);

    InstallRegisterForms(table, 0xA8, Move<Register, Direct<1>, 2>);
    InstallRegisterForms(table, 0x78, Move<Register, Immediate<1>, 2>);

    table[0x75] = Move<Direct<1>, Immediate<2>, 3>;
    table[0x85] = Move<Direct<2>, Direct<1>, 3>;  // encoded source first
    InstallIndirectForms(table, 0x86, Move<Direct<1>, Indirect, 2>);
    InstallRegisterForms(table, 0x88, Move<Direct<1>, Register, 2>);

    InstallIndirectForms(table, 0xA6, Move<Indirect, Direct<1>, 2>);
    InstallIndirectForms(table, 0x76, Move<Indirect, Immediate<1>, 2>);

    table[0x90] = MoveDptrImmediate;
}

}  // namespace

void InstallDataTransfer(OpcodeHandler* table) {
    InstallMoves(table);

    table[0x93] = Move<Accumulator, CodeAtAPlusDptr, 1>;
    table[0x83] = Move<Accumulator, CodeAtAPlusPc, 1>;

    table[0xE0] = Move<Accumulator, ExternalAtDptr, 1>;
    InstallIndirectForms(table, 0xE2, Move<Accumulator, ExternalAtRi, 1>);
    table[0xF0] = Move<ExternalAtDptr, Accumulator, 1>;
    InstallIndirectForms(table, 0xF2, Move<ExternalAtRi, Accumulator, 1>);

    table[0xC0] = Push;
    table[0xD0] = Pop;

    table[0xC5] = Exchange<Direct<1>, 2>;
    InstallIndirectForms(table, 0xC6, Exchange<Indirect, 1>);
    InstallRegisterForms(table, 0xC8, Exchange<Register, 1>);
    InstallIndirectForms(table, 0xD6, ExchangeDigit);
}
