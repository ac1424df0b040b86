// Bit addresses and the Boolean instructions on CY and on single bits.
#include <set>

#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

// Checks how a bit address becomes a byte and a mask, and what the Boolean instructions do to CY
// and to the addressed bit. The decode tests call DecodeBitAddress and read the result from the
// shared machine. The instruction tests give tables to CheckAll, which resets the machine before
// each case and compares pc and all of iram.
class BitTest : public CoreTest {};

// Below 0x80 the byte is 0x20 + bit / 8; from 0x80 up it is the bit address with its low three
// bits cleared. Those three bits pick the mask in both halves: 0x8D gives byte 0x88 and mask 1 <<
// 5 = 0x20.
TEST_F(BitTest, DecodeMapsBitAddressesToBytesAndMasks) {
    struct Case {
        std::uint8_t bit, byte, mask;
    };
    const Case cases[] = {
        {0x00, 0x20, 0x01}, {0x07, 0x20, 0x80}, {0x08, 0x21, 0x01}, {0x20, 0x24, 0x01}, {0x7F, 0x2F, 0x80},
        {0x80, 0x80, 0x01}, {0x87, 0x80, 0x80}, {0x8C, 0x88, 0x10}, {0x8D, 0x88, 0x20}, {0x92, 0x90, 0x04},
        {0x97, 0x90, 0x80}, {0xD0, 0xD0, 0x01}, {0xD7, 0xD0, 0x80}, {0xE0, 0xE0, 0x01}, {0xFF, 0xF8, 0x80},
    };
    for (const Case& c : cases) {
        DecodeBitAddress(c.bit);
        EXPECT_EQ(machine.bitByte, c.byte) << "bit 0x" << std::hex << int{c.bit};
        EXPECT_EQ(machine.bitMask, c.mask) << "bit 0x" << std::hex << int{c.bit};
    }
}

TEST_F(BitTest, EveryBitAddressNamesItsOwnBit) {
    std::set<std::pair<int, int>> seen;
    for (int b = 0; b < 256; ++b) {
        DecodeBitAddress(static_cast<std::uint8_t>(b));
        EXPECT_EQ(std::popcount(machine.bitMask), 1) << b;
        seen.insert({machine.bitByte, machine.bitMask});
    }
    // The set drops duplicate pairs, so 256 entries prove that no two addresses share a bit.
    EXPECT_EQ(seen.size(), 256u);
}

TEST_F(BitTest, CarryInstructionsChangeCyAlone) {
    using namespace psw;
    // Naming PSW in `after` turns off the parity adjustment in Check, so these rows give the whole
    // PSW, P included. A row without `after` expects CY to keep its value.
    CheckAll({
        {.name = "CLR C", .bytes = {0xC3}, .before = {{sfr::PSW, CY | AC | OV}}, .after = {{sfr::PSW, AC | OV}}},
        {.name = "SETB C", .bytes = {0xD3}, .before = {{sfr::PSW, F0}}, .after = {{sfr::PSW, CY | F0}}},
        {.name = "CPL C clears", .bytes = {0xB3}, .before = {{sfr::PSW, CY}}, .after = {{sfr::PSW, 0x00}}},
        {.name = "CPL C sets, P then follows ACC",
         .bytes = {0xB3},
         .before = {{sfr::PSW, P}},
         .after = {{sfr::PSW, CY}}},
        {.name = "SETB 0xD7 is SETB C", .bytes = {0xD2, 0xD7}, .after = {{sfr::PSW, CY}}},
        {.name = "MOV C,0xD7 with CY set", .bytes = {0xA2, 0xD7}, .before = {{sfr::PSW, CY}}},
        {.name = "MOV C,0xD7 with CY clear", .bytes = {0xA2, 0xD7}},
    });
}

TEST_F(BitTest, SetClearAndComplementABit) {
    // P1 is 0xFF after reset, so CPL P1.2 with no `before` gives 0xFF ^ 0x04 = 0xFB.
    CheckAll({
        {.name = "SETB 0x00", .bytes = {0xD2, 0x00}, .after = {{0x20, 0x01}}},
        {.name = "CLR 0x7F", .bytes = {0xC2, 0x7F}, .before = {{0x2F, 0xFF}}, .after = {{0x2F, 0x7F}}},
        {.name = "SETB TR0", .bytes = {0xD2, 0x8C}, .before = {{sfr::TCON, 0x05}}, .after = {{sfr::TCON, 0x15}}},
        {.name = "CPL P1.2", .bytes = {0xB2, 0x92}, .after = {{sfr::P1, 0xFB}}},
        {.name = "CPL P1.2 back", .bytes = {0xB2, 0x92}, .before = {{sfr::P1, 0xFB}}, .after = {{sfr::P1, 0xFF}}},
        {.name = "MOV P1.7,C with CY clear", .bytes = {0x92, 0x97}, .after = {{sfr::P1, 0x7F}}},
        {.name = "MOV P1.7,C with CY set",
         .bytes = {0x92, 0x97},
         .before = {{sfr::P1, 0x00}, {sfr::PSW, psw::CY}},
         .after = {{sfr::P1, 0x80}}},
    });
}

// The complemented operand of ANL C,/bit and ORL C,/bit is never written.
TEST_F(BitTest, CarryCombinedWithABit) {
    using psw::CY;
    constexpr std::uint8_t kByteOfBit20 = 0x24;  // bit address 0x20 is bit 0 of 0x24
    // The bytes 0x01 and 0xFE give bit 0 the opposite value of its seven neighbours, so a wrong
    // mask reads the wrong value. ANL starts with CY set and ORL with CY clear, which leaves the
    // result to the bit alone.
    CheckAll({
        {.name = "ANL C,bit with bit 0",
         .bytes = {0x82, 0x20},
         .before = {{sfr::PSW, CY}, {kByteOfBit20, 0xFE}},
         .after = {{sfr::PSW, 0x00}}},
        {.name = "ANL C,bit with bit 1", .bytes = {0x82, 0x20}, .before = {{sfr::PSW, CY}, {kByteOfBit20, 0x01}}},
        {.name = "ANL C,/bit with bit 1",
         .bytes = {0xB0, 0x20},
         .before = {{sfr::PSW, CY}, {kByteOfBit20, 0x01}},
         .after = {{sfr::PSW, 0x00}}},
        {.name = "ANL C,/bit with bit 0", .bytes = {0xB0, 0x20}, .before = {{sfr::PSW, CY}, {kByteOfBit20, 0xFE}}},
        {.name = "ORL C,bit with bit 1",
         .bytes = {0x72, 0x20},
         .before = {{kByteOfBit20, 0x01}},
         .after = {{sfr::PSW, CY}}},
        {.name = "ORL C,bit with bit 0", .bytes = {0x72, 0x20}, .before = {{kByteOfBit20, 0xFE}}},
        {.name = "ORL C,/bit with bit 0",
         .bytes = {0xA0, 0x20},
         .before = {{kByteOfBit20, 0xFE}},
         .after = {{sfr::PSW, CY}}},
        {.name = "ORL C,/bit with bit 1", .bytes = {0xA0, 0x20}, .before = {{kByteOfBit20, 0x01}}},
        {.name = "MOV C,bit with bit 1",
         .bytes = {0xA2, 0x20},
         .before = {{kByteOfBit20, 0x01}},
         .after = {{sfr::PSW, CY}}},
        {.name = "MOV C,bit with bit 0",
         .bytes = {0xA2, 0x20},
         .before = {{kByteOfBit20, 0xFE}, {sfr::PSW, CY}},
         .after = {{sfr::PSW, 0x00}}},
    });
}

TEST_F(BitTest, BitInstructionsRecordTheDecodedOperand) {
    // Check compares only pc and iram, so the decoded pair is read here directly: 0x92 has byte
    // 0x90 and low bits 2, hence mask 0x04.
    ExecuteAt(0x0000, {0xB2, 0x92});  // CPL P1.2
    EXPECT_EQ(machine.bitByte, 0x90);
    EXPECT_EQ(machine.bitMask, 0x04);
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
