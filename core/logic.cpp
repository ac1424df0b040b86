// Logic: ANL, ORL, XRL on bytes; CLR, CPL, rotates and SWAP of A; the
// Boolean instructions on C and on addressable bits.
#include "operands.h"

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
void ByteLogic() {
    const uint8_t source = Source::Read();
    uint8_t& destination = Destination::Ref();
    destination = Op(destination, source);
    Advance(Length);
}

// ORL (row 0x40), ANL (0x50) and XRL (0x60) share one layout.
template <uint8_t (*Op)(uint8_t, uint8_t)>
void InstallByteLogicRow(OpcodeHandler* table, unsigned row) {
    table[row + 0x2] = ByteLogic<Op, Direct<1>, Accumulator, 2>;
    table[row + 0x3] = ByteLogic<Op, Direct<1>, Immediate<2>, 3>;
    table[row + 0x4] = ByteLogic<Op, Accumulator, Immediate<1>, 2>;
    table[row + 0x5] = ByteLogic<Op, Accumulator, Direct<1>, 2>;
    InstallIndirectForms(table, row + 0x6, ByteLogic<Op, Accumulator, Indirect, 1>);
    InstallRegisterForms(table, row + 0x8, ByteLogic<Op, Accumulator, Register, 1>);
}

uint8_t Cleared(uint8_t) { return 0x00; }
uint8_t Complemented(uint8_t a) { return static_cast<uint8_t>(~a); }
uint8_t RotatedLeft(uint8_t a) { return static_cast<uint8_t>(a << 1 | a >> 7); }
uint8_t RotatedRight(uint8_t a) { return static_cast<uint8_t>(a >> 1 | a << 7); }
uint8_t Swapped(uint8_t a) { return static_cast<uint8_t>(a << 4 | a >> 4); }

template <uint8_t (*Op)(uint8_t)>
void AccumulatorOperation() {
    Acc() = Op(Acc());
    Advance(1);
}

// The old CY enters A before the bit leaving A becomes CY.
void RotateLeftThroughCarry() {
    const uint8_t a = Acc();
    Acc() = static_cast<uint8_t>(a << 1 | (Carry() ? 0x01 : 0x00));
    SetCarry((a & 0x80) != 0);
    Advance(1);
}

void RotateRightThroughCarry() {
    const uint8_t a = Acc();
    Acc() = static_cast<uint8_t>(a >> 1 | (Carry() ? 0x80 : 0x00));
    SetCarry((a & 0x01) != 0);
    Advance(1);
}

bool Clear(bool) { return false; }
bool Set(bool) { return true; }
bool Toggle(bool value) { return !value; }

template <bool (*Op)(bool)>
void CarryOperation() {
    SetCarry(Op(Carry()));
    Advance(1);
}

template <bool (*Op)(bool)>
void BitOperation() {
    WriteDecodedBit(Op(DecodedBit()));
    Advance(2);
}

bool AndBit(bool carry, bool bit) { return carry && bit; }
bool AndNotBit(bool carry, bool bit) { return carry && !bit; }
bool OrBit(bool carry, bool bit) { return carry || bit; }
bool OrNotBit(bool carry, bool bit) { return carry || !bit; }
bool TakeBit(bool, bool bit) { return bit; }

// C <- C op bit; the bit itself is only read.
template <bool (*Op)(bool, bool)>
void CarryWithBit() {
    const bool bit = DecodedBit();
    SetCarry(Op(Carry(), bit));
    Advance(2);
}

void MoveCarryToBit() {
    DecodeBitAddress(OperandByte(1));
    WriteDecodedBit(Carry());
    Advance(2);
}

}  // namespace

void InstallLogic(OpcodeHandler* table) {
    InstallByteLogicRow<Or>(table, 0x40);
    InstallByteLogicRow<And>(table, 0x50);
    InstallByteLogicRow<Xor>(table, 0x60);

    table[0xE4] = AccumulatorOperation<Cleared>;
    table[0xF4] = AccumulatorOperation<Complemented>;
    table[0x23] = AccumulatorOperation<RotatedLeft>;
    table[0x03] = AccumulatorOperation<RotatedRight>;
    table[0xC4] = AccumulatorOperation<Swapped>;
    table[0x33] = RotateLeftThroughCarry;
    table[0x13] = RotateRightThroughCarry;

    table[0xC3] = CarryOperation<Clear>;
    table[0xD3] = CarryOperation<Set>;
    table[0xB3] = CarryOperation<Toggle>;
    table[0xC2] = BitOperation<Clear>;
    table[0xD2] = BitOperation<Set>;
    table[0xB2] = BitOperation<Toggle>;

    table[0x82] = CarryWithBit<AndBit>;
    table[0xB0] = CarryWithBit<AndNotBit>;
    table[0x72] = CarryWithBit<OrBit>;
    table[0xA0] = CarryWithBit<OrNotBit>;
    table[0xA2] = CarryWithBit<TakeBit>;
    table[0x92] = MoveCarryToBit;
}
