// Arithmetic: ADD, ADDC, SUBB, INC, DEC, INC DPTR, MUL AB, DIV AB, DA A.
#include "core/alu.h"
#include "core/operands.h"

namespace vardek {

using namespace core_detail;

namespace {

constexpr uint8_t arithmeticFlags = psw::CY | psw::AC | psw::OV;

void SetArithmeticFlags(bool carry, bool auxCarry, bool overflow) {
    uint8_t& status = Psw();
    status = static_cast<uint8_t>((status & ~arithmeticFlags) | (carry ? psw::CY : 0) | (auxCarry ? psw::AC : 0) |
                                  (overflow ? psw::OV : 0));
}

// A + x + carryIn with every flag taken from the old values; ACC last.
void AddToAcc(unsigned carryIn) {
    const unsigned a = Acc();
    const unsigned x = machine.latch[0];
    const unsigned sum = a + x + carryIn;
    const bool overflow = (~(a ^ x) & (a ^ sum) & 0x80u) != 0;  // same signs in, other sign out
    SetArithmeticFlags(sum > 0xFF, (a & 0x0Fu) + (x & 0x0Fu) + carryIn > 0x0F, overflow);
    Acc() = static_cast<uint8_t>(sum);
}

}  // namespace

void AccAdd() { AddToAcc(0); }

void AccAddWithCarry() { AddToAcc(Carry() ? 1u : 0u); }

void AccSubtractWithBorrow() {
    const int a = Acc();
    const int x = machine.latch[0];
    const int borrowIn = Carry() ? 1 : 0;
    const int difference = a - x - borrowIn;
    const bool overflow = ((a ^ x) & (a ^ difference) & 0x80) != 0;  // signs differ in, sign of A lost
    SetArithmeticFlags(difference < 0, (a & 0x0F) - (x & 0x0F) - borrowIn < 0, overflow);
    Acc() = static_cast<uint8_t>(difference);
}

namespace {

// ADD, ADDC, SUBB A,<Source>: the operand goes through latch[0].
template <void (*Routine)(), class Source, int Length>
unsigned AccumulatorArithmetic(unsigned pc) {
    machine.latch[0] = Source::Read(pc);
    Routine();
    return Advance(pc, Length);
}

template <void (*Routine)()>
void InstallAccumulatorRow(OpcodeTables tables, unsigned row) {
    Install<AccumulatorArithmetic<Routine, Immediate<1>, 2>>(tables, row + 0x4);
    Install<AccumulatorArithmetic<Routine, Direct<1>, 2>>(tables, row + 0x5);
    InstallIndirectForms<AccumulatorArithmetic<Routine, Indirect, 1>>(tables, row + 0x6);
    InstallRegisterForms<AccumulatorArithmetic<Routine, Register, 1>>(tables, row + 0x8);
}

// INC and DEC touch no flag.
template <int Delta, class Target, int Length>
unsigned Step(unsigned pc) {
    uint8_t& target = Target::Ref(pc);
    target = static_cast<uint8_t>(target + Delta);
    return Advance(pc, Length);
}

template <int Delta>
void InstallStepRow(OpcodeTables tables, unsigned row) {
    Install<Step<Delta, Accumulator, 1>>(tables, row + 0x4);
    Install<Step<Delta, Direct<1>, 2>>(tables, row + 0x5);
    InstallIndirectForms<Step<Delta, Indirect, 1>>(tables, row + 0x6);
    InstallRegisterForms<Step<Delta, Register, 1>>(tables, row + 0x8);
}

unsigned IncrementDptr(unsigned pc) {
    uint8_t& low = Sfr(sfr::DPL);
    ++low;
    if (low == 0) ++Sfr(sfr::DPH);
    return Advance(pc, 1);
}

unsigned MultiplyAB(unsigned pc) {
    const auto product = static_cast<uint16_t>(Acc() * Sfr(sfr::B));
    machine.mulProduct = product;
    Acc() = static_cast<uint8_t>(product);
    Sfr(sfr::B) = static_cast<uint8_t>(product >> 8);
    uint8_t& status = Psw();
    status = static_cast<uint8_t>((status & ~(psw::CY | psw::OV)) | (product > 0xFF ? psw::OV : 0));
    return Advance(pc, 1);
}

// Division by zero leaves A and B as they are and reports OV.
unsigned DivideAB(unsigned pc) {
    const uint8_t a = Acc();
    const uint8_t b = Sfr(sfr::B);
    uint8_t& status = Psw();
    status = static_cast<uint8_t>(status & ~(psw::CY | psw::OV));
    if (b == 0) {
        status |= psw::OV;
    } else {
        Acc() = static_cast<uint8_t>(a / b);
        Sfr(sfr::B) = static_cast<uint8_t>(a % b);
    }
    return Advance(pc, 1);
}

// Adds 0x06 and/or 0x60 to correct a BCD sum; CY may be set, never cleared.
unsigned DecimalAdjust(unsigned pc) {
    unsigned a = Acc();
    const uint8_t status = Psw();
    bool carry = (status & psw::CY) != 0;
    if ((a & 0x0Fu) > 9 || (status & psw::AC) != 0) {
        a += 0x06;
        carry = carry || a > 0xFF;
        a &= 0xFF;
    }
    if ((a & 0xF0u) > 0x90 || carry) {
        a += 0x60;
        carry = carry || a > 0xFF;
        a &= 0xFF;
    }
    Acc() = static_cast<uint8_t>(a);
    SetCarry(carry);
    return Advance(pc, 1);
}

}  // namespace

void InstallArithmetic(OpcodeTables tables) {
    InstallAccumulatorRow<AccAdd>(tables, 0x20);
    InstallAccumulatorRow<AccAddWithCarry>(tables, 0x30);
    InstallAccumulatorRow<AccSubtractWithBorrow>(tables, 0x90);
    InstallStepRow<+1>(tables, 0x00);
    InstallStepRow<-1>(tables, 0x10);
    Install<IncrementDptr>(tables, 0xA3);
    Install<MultiplyAB>(tables, 0xA4);
    Install<DivideAB>(tables, 0x84);
    Install<DecimalAdjust>(tables, 0xD4);
}

}  // namespace vardek
