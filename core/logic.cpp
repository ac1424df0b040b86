// Logic: ANL, ORL, XRL on bytes; CLR, CPL, rotates and SWAP of A; the
// Boolean instructions on C and on addressable bits.
#include "core/operands.h"

namespace vardek {

using namespace core_detail;

void DecodeBitAddress(std::uint8_t bitAddress) {
    const BitLocation bit = LocateBit(bitAddress);
    machine.bitByte = bit.byte;
    machine.bitMask = bit.mask;
}

namespace {

uint8_t And(uint8_t a, uint8_t b) { return a & b; }
uint8_t Or(uint8_t a, uint8_t b) { return a | b; }
uint8_t Xor(uint8_t a, uint8_t b) { return a ^ b; }

// Destination <- Destination op Source, read-modify-write in one step.
template <uint8_t (*Op)(uint8_t, uint8_t), class Destination, class Source, int Length>
unsigned ByteLogic(unsigned pc) {
    const uint8_t source = Source::Read(pc);
    uint8_t& destination = Destination::Ref(pc);
    destination = Op(destination, source);
    return Advance(pc, Length);
}

// ORL (row 0x40), ANL (0x50) and XRL (0x60) share one layout.
template <uint8_t (*Op)(uint8_t, uint8_t)>
void InstallByteLogicRow(OpcodeTables tables, unsigned row) {
    Install<ByteLogic<Op, Direct<1>, Accumulator, 2>>(tables, row + 0x2);
    Install<ByteLogic<Op, Direct<1>, Immediate<2>, 3>>(tables, row + 0x3);
    Install<ByteLogic<Op, Accumulator, Immediate<1>, 2>>(tables, row + 0x4);
    Install<ByteLogic<Op, Accumulator, Direct<1>, 2>>(tables, row + 0x5);
    InstallIndirectForms<ByteLogic<Op, Accumulator, Indirect, 1>>(tables, row + 0x6);
    InstallRegisterForms<ByteLogic<Op, Accumulator, Register, 1>>(tables, row + 0x8);
}

uint8_t Cleared(uint8_t) { return 0x00; }
uint8_t Complemented(uint8_t a) { return static_cast<uint8_t>(~a); }
uint8_t RotatedLeft(uint8_t a) { return static_cast<uint8_t>(a << 1 | a >> 7); }
uint8_t RotatedRight(uint8_t a) { return static_cast<uint8_t>(a >> 1 | a << 7); }
uint8_t Swapped(uint8_t a) { return static_cast<uint8_t>(a << 4 | a >> 4); }

template <uint8_t (*Op)(uint8_t)>
unsigned AccumulatorOperation(unsigned pc) {
    Acc() = Op(Acc());
    return Advance(pc, 1);
}

// The old CY enters A before the bit leaving A becomes CY.
unsigned RotateLeftThroughCarry(unsigned pc) {
    const uint8_t a = Acc();
    Acc() = static_cast<uint8_t>(a << 1 | (Carry() ? 0x01 : 0x00));
    SetCarry((a & 0x80) != 0);
    return Advance(pc, 1);
}

unsigned RotateRightThroughCarry(unsigned pc) {
    const uint8_t a = Acc();
    Acc() = static_cast<uint8_t>(a >> 1 | (Carry() ? 0x80 : 0x00));
    SetCarry((a & 0x01) != 0);
    return Advance(pc, 1);
}

bool Clear(bool) { return false; }
bool Set(bool) { return true; }
bool Toggle(bool value) { return !value; }

template <bool (*Op)(bool)>
unsigned CarryOperation(unsigned pc) {
    SetCarry(Op(Carry()));
    return Advance(pc, 1);
}

template <bool (*Op)(bool)>
unsigned BitOperation(unsigned pc) {
    WriteDecodedBit(Op(DecodedLatchBit(pc)));
    return Advance(pc, 2);
}

bool AndBit(bool carry, bool bit) { return carry && bit; }
bool AndNotBit(bool carry, bool bit) { return carry && !bit; }
bool OrBit(bool carry, bool bit) { return carry || bit; }
bool OrNotBit(bool carry, bool bit) { return carry || !bit; }
bool TakeBit(bool, bool bit) { return bit; }

// C <- C op bit; the bit itself is only read.
template <bool (*Op)(bool, bool)>
unsigned CarryWithBit(unsigned pc) {
    const bool bit = DecodedBit(pc);
    SetCarry(Op(Carry(), bit));
    return Advance(pc, 2);
}

unsigned MoveCarryToBit(unsigned pc) {
    DecodeBitAddress(OperandByte(pc, 1));
    WriteDecodedBit(Carry());
    return Advance(pc, 2);
}

}  // namespace

void InstallLogic(OpcodeTables tables) {
    InstallByteLogicRow<Or>(tables, 0x40);
    InstallByteLogicRow<And>(tables, 0x50);
    InstallByteLogicRow<Xor>(tables, 0x60);

    Install<AccumulatorOperation<Cleared>>(tables, 0xE4);
    Install<AccumulatorOperation<Complemented>>(tables, 0xF4);
    Install<AccumulatorOperation<RotatedLeft>>(tables, 0x23);
    Install<AccumulatorOperation<RotatedRight>>(tables, 0x03);
    Install<AccumulatorOperation<Swapped>>(tables, 0xC4);
    Install<RotateLeftThroughCarry>(tables, 0x33);
    Install<RotateRightThroughCarry>(tables, 0x13);

    Install<CarryOperation<Clear>>(tables, 0xC3);
    Install<CarryOperation<Set>>(tables, 0xD3);
    Install<CarryOperation<Toggle>>(tables, 0xB3);
    Install<BitOperation<Clear>>(tables, 0xC2);
    Install<BitOperation<Set>>(tables, 0xD2);
    Install<BitOperation<Toggle>>(tables, 0xB2);

    Install<CarryWithBit<AndBit>>(tables, 0x82);
    Install<CarryWithBit<AndNotBit>>(tables, 0xB0);
    Install<CarryWithBit<OrBit>>(tables, 0x72);
    Install<CarryWithBit<OrNotBit>>(tables, 0xA0);
    Install<CarryWithBit<TakeBit>>(tables, 0xA2);
    Install<MoveCarryToBit>(tables, 0x92);
}

}  // namespace vardek
