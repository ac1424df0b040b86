// Jumps, conditional branches, calls and returns.
#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

// Checks where pc goes after jumps, branches, calls and returns, and what these instructions write
// on the way. Most tests are tables for CheckAll, where a row without `pcAfter` expects pc just
// behind the instruction, which is how untaken branches are stated. The tests that need two
// instructions in a row, or state outside iram, drive the machine themselves.
class FlowTest : public CoreTest {};

TEST_F(FlowTest, UnconditionalJumps) {
    // Relative offsets are signed and count from the next instruction: 0x0100 + 2 - 128 = 0x0082.
    // AJMP keeps the top five bits of that next address, so from 0x07FE it works in the block at
    // 0x0800. Opcode 0xE1 supplies 7 as bits 10-8, and with 0x23 from 0x1000 that makes 0x1723.
    CheckAll({
        {.name = "SJMP $ loops on itself", .bytes = {0x80, 0xFE}, .at = 0x1234, .pcAfter = 0x1234},
        {.name = "SJMP forward across the top", .bytes = {0x80, 0x05}, .at = 0xFFFE, .pcAfter = 0x0005},
        {.name = "SJMP back by 128", .bytes = {0x80, 0x80}, .at = 0x0100, .pcAfter = 0x0082},
        {.name = "LJMP", .bytes = {0x02, 0x12, 0x34}, .pcAfter = 0x1234},
        {.name = "AJMP lands in the block of the next instruction",
         .bytes = {0x01, 0x10},
         .at = 0x07FE,
         .pcAfter = 0x0810},
        {.name = "AJMP takes address bits 10-8 from the opcode",
         .bytes = {0xE1, 0x23},
         .at = 0x1000,
         .pcAfter = 0x1723},
        {.name = "JMP @A+DPTR",
         .bytes = {0x73},
         .before = {{sfr::DPH, 0x12}, {sfr::DPL, 0x00}, {sfr::ACC, 0x34}},
         .pcAfter = 0x1234},
        {.name = "JMP @A+DPTR wraps",
         .bytes = {0x73},
         .before = {{sfr::DPH, 0xFF}, {sfr::DPL, 0xFF}, {sfr::ACC, 0x01}},
         .pcAfter = 0x0000},
    });
}

TEST_F(FlowTest, BranchesOnAccAndCarry) {
    // Targets wrap modulo 64 KiB: 0x0000 + 2 - 128 is 0xFF82. JNZ is tried with 0x80 so that the
    // top bit of ACC alone has to count as nonzero.
    CheckAll({
        {.name = "JZ taken backward from 0x0000", .bytes = {0x60, 0x80}, .at = 0x0000, .pcAfter = 0xFF82},
        {.name = "JZ not taken", .bytes = {0x60, 0x80}, .before = {{sfr::ACC, 0x01}}},
        {.name = "JNZ taken", .bytes = {0x70, 0x10}, .before = {{sfr::ACC, 0x80}}, .pcAfter = 0x0112},
        {.name = "JNZ not taken", .bytes = {0x70, 0x10}},
        {.name = "JC taken", .bytes = {0x40, 0xF0}, .before = {{sfr::PSW, psw::CY}}, .pcAfter = 0x00F2},
        {.name = "JC not taken", .bytes = {0x40, 0xF0}},
        {.name = "JNC taken", .bytes = {0x50, 0x7F}, .pcAfter = 0x0181},
        {.name = "JNC not taken", .bytes = {0x50, 0x7F}, .before = {{sfr::PSW, psw::CY}}},
    });
}

// JB, JNB and JBC decode their bit like the bit instructions; JBC clears a
// set bit and writes nothing when the bit is clear.
TEST_F(FlowTest, BranchesOnABit) {
    // These instructions are three bytes long, so offsets count from 0x0103 and -2 gives 0x0101.
    // TF0 is bit 5 of TCON, hence 0x3F becomes 0x1F when JBC clears it. In the ACC row the
    // expected P is worked out from ACC after the clear.
    CheckAll({
        {.name = "JB P1.7 set", .bytes = {0x20, 0x97, 0x10}, .pcAfter = 0x0113},
        {.name = "JB P1.7 clear", .bytes = {0x20, 0x97, 0x10}, .before = {{sfr::P1, 0x7F}}},
        {.name = "JB with offset -2 lands on its second byte", .bytes = {0x20, 0x97, 0xFE}, .pcAfter = 0x0101},
        {.name = "JNB bit clear", .bytes = {0x30, 0x00, 0x10}, .pcAfter = 0x0113},
        {.name = "JNB bit set", .bytes = {0x30, 0x00, 0x10}, .before = {{0x20, 0x01}}},
        {.name = "JBC TF0 set clears it and branches",
         .bytes = {0x10, 0x8D, 0x10},
         .before = {{sfr::TCON, 0x3F}},
         .after = {{sfr::TCON, 0x1F}},
         .pcAfter = 0x0113},
        {.name = "JBC TF0 clear falls through", .bytes = {0x10, 0x8D, 0x10}, .before = {{sfr::TCON, 0x1F}}},
        {.name = "JBC on an ACC bit",
         .bytes = {0x10, 0xE0, 0x10},
         .before = {{sfr::ACC, 0x01}},
         .after = {{sfr::ACC, 0x00}},
         .pcAfter = 0x0113},
    });
}

TEST_F(FlowTest, BitBranchesRecordTheDecodedOperand) {
    ExecuteAt(0x0000, {0x20, 0x97, 0x10});  // JB P1.7,rel
    EXPECT_EQ(machine.bitByte, 0x90);
    EXPECT_EQ(machine.bitMask, 0x80);
    // Overwrites the JB at the same address and replaces the decoded pair, so the JB results must
    // be checked before this call.
    ExecuteAt(0x0000, {0x10, 0x8D, 0x10});  // JBC TF0,rel
    EXPECT_EQ(machine.bitByte, 0x88);
    EXPECT_EQ(machine.bitMask, 0x20);
}

// The counter is written back before the test: 1 falls through at 0, 0 wraps
// to 0xFF and branches.
TEST_F(FlowTest, DecrementAndBranch) {
    // In the bank 2 row R3 is iram 0x13. The 1 in 0x03 is a decoy: a core that used bank 0 would
    // count it down to 0 and not branch.
    CheckAll({
        {.name = "DJNZ R2 from 1", .bytes = {0xDA, 0x10}, .before = {{0x02, 0x01}}, .after = {{0x02, 0x00}}},
        {.name = "DJNZ R2 from 0", .bytes = {0xDA, 0x10}, .after = {{0x02, 0xFF}}, .pcAfter = 0x0112},
        {.name = "DJNZ R3 in bank 2",
         .bytes = {0xDB, 0xFE},
         .before = {{sfr::PSW, psw::RS1}, {0x13, 0x05}, {0x03, 0x01}},
         .after = {{0x13, 0x04}},
         .pcAfter = 0x0100},
        {.name = "DJNZ direct on P1", .bytes = {0xD5, 0x90, 0xFE}, .after = {{sfr::P1, 0xFE}}, .pcAfter = 0x0101},
        {.name = "DJNZ direct from 1",
         .bytes = {0xD5, 0x30, 0x80},
         .before = {{0x30, 0x01}, {sfr::PSW, psw::CY | psw::AC | psw::OV}},
         .after = {{0x30, 0x00}}},
    });
}

// CY is the unsigned "less than" of the two operands; the branch is taken
// when they differ; all other PSW bits stay.
TEST_F(FlowTest, CompareAndBranch) {
    using namespace psw;
    // The operands are chosen so that a wrong comparison shows in CY or pc. For CJNE A,direct,
    // 0x10 is above the byte 0x08 but below the address 0x30. For @R1, 0x80 against 0x7F would be
    // "less than" if signed. In the bank 1 row, bank 0's R7 holds 6 and would compare equal.
    CheckAll({
        {.name = "CJNE A,#0x40 with A = 0x40",
         .bytes = {0xB4, 0x40, 0x10},
         .before = {{sfr::ACC, 0x40}, {sfr::PSW, CY | P}},
         .after = {{sfr::PSW, P}}},
        {.name = "CJNE A,#0x40 with A = 0x3F",
         .bytes = {0xB4, 0x40, 0x10},
         .before = {{sfr::ACC, 0x3F}},
         .after = {{sfr::PSW, CY}},
         .pcAfter = 0x0113},
        {.name = "CJNE A,#0x40 with A = 0x41",
         .bytes = {0xB4, 0x40, 0x10},
         .before = {{sfr::ACC, 0x41}, {sfr::PSW, CY}},
         .after = {{sfr::PSW, 0x00}},
         .pcAfter = 0x0113},
        {.name = "CJNE A,direct compares with the byte, not the address",
         .bytes = {0xB5, 0x30, 0xF0},
         .before = {{sfr::ACC, 0x10}, {0x30, 0x08}, {sfr::PSW, CY | F0 | AC | OV | P}},
         .after = {{sfr::PSW, F0 | AC | OV | P}},
         .pcAfter = 0x00F3},
        {.name = "CJNE A,direct less than",
         .bytes = {0xB5, 0x30, 0x10},
         .before = {{sfr::ACC, 0x10}, {0x30, 0x20}},
         .after = {{sfr::PSW, CY | P}},
         .pcAfter = 0x0113},
        {.name = "CJNE @R1,#data compares unsigned",
         .bytes = {0xB7, 0x7F, 0x10},
         .before = {{0x01, 0x40}, {0x40, 0x80}, {sfr::PSW, CY}},
         .after = {{sfr::PSW, 0x00}},
         .pcAfter = 0x0113},
        {.name = "CJNE R7,#data in bank 1",
         .bytes = {0xBF, 0x06, 0x10},
         .before = {{0x0F, 0x05}, {0x07, 0x06}, {sfr::PSW, RS0}},
         .after = {{sfr::PSW, RS0 | CY}},
         .pcAfter = 0x0113},
        {.name = "CJNE R0,#data equal",
         .bytes = {0xB8, 0x06, 0x10},
         .before = {{0x00, 0x06}, {sfr::PSW, CY}},
         .after = {{sfr::PSW, 0x00}}},
    });
}

// Calls push the return address low byte first; SP wraps through 0xFF.
TEST_F(FlowTest, CallsAndReturns) {
    // ACALL at 0x0100 returns to 0x0102, so 0x02 goes to 0x08 and 0x01 to 0x09. RET pops the high
    // byte first and must leave the popped bytes in place, since `after` names only SP.
    CheckAll({
        {.name = "ACALL pushes the address of the next instruction",
         .bytes = {0x11, 0x50},
         .before = {{sfr::SP, 0x07}},
         .after = {{sfr::SP, 0x09}, {0x08, 0x02}, {0x09, 0x01}},
         .at = 0x0100,
         .pcAfter = 0x0050},
        {.name = "ACALL at the end of a block calls into the next block",
         .bytes = {0xF1, 0x00},
         .before = {{sfr::SP, 0x07}},
         .after = {{sfr::SP, 0x09}, {0x08, 0x00}, {0x09, 0x08}},
         .at = 0x07FE,
         .pcAfter = 0x0F00},
        {.name = "LCALL with SP = 0xFE wraps",
         .bytes = {0x12, 0x56, 0x78},
         .before = {{sfr::SP, 0xFE}},
         .after = {{sfr::SP, 0x00}, {0xFF, 0x37}, {0x00, 0x12}},
         .at = 0x1234,
         .pcAfter = 0x5678},
        {.name = "RET with SP = 0x00 wraps",
         .bytes = {0x22},
         .before = {{sfr::SP, 0x00}, {0x00, 0x12}, {0xFF, 0x37}},
         .after = {{sfr::SP, 0xFE}},
         .pcAfter = 0x1237},
        {.name = "RET",
         .bytes = {0x22},
         .before = {{sfr::SP, 0x09}, {0x08, 0x02}, {0x09, 0x01}},
         .after = {{sfr::SP, 0x07}},
         .pcAfter = 0x0102},
    });
}

TEST_F(FlowTest, LcallThenRetAcrossTheStackWrap) {
    Sp() = 0xFE;
    Place(0x1234, {0x12, 0x56, 0x78});  // LCALL 0x5678
    Place(0x5678, {0x22});              // RET
    machine.pc = 0x1234;
    // The second call must run from the pc that LCALL left and pop the bytes it really pushed, so
    // nothing is reset or repositioned between the two.
    ExecuteInstruction();
    ExecuteInstruction();
    EXPECT_EQ(machine.pc, 0x1237);
    EXPECT_EQ(Sp(), 0xFE);
}

// RETI ends the highest level in service, then returns like RET.
TEST_F(FlowTest, RetiEndsTheHighestLevelInService) {
    struct Case {
        std::uint8_t before, after;
    };
    // The values are bit masks. With bit 1 set, only bit 0 survives: 3 and 7 give 1, 2 and 6 give
    // 0. With bit 1 clear, bit 0 is dropped, and 4 stays as it is because neither low bit is set.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 4}, {6, 0}, {7, 1}};
    for (const Case& c : cases) {
        // The reset has to come before inService is set, because it replaces the whole machine
        // state. For the same reason this loop calls Check and not CheckAll, whose own reset would
        // wipe the value.
        ResetMachine();
        machine.inService = c.before;
        SCOPED_TRACE(int{c.before});
        Check({.name = "RETI",
               .bytes = {0x32},
               .before = {{sfr::SP, 0x09}, {0x08, 0x02}, {0x09, 0x01}},
               .after = {{sfr::SP, 0x07}},
               .pcAfter = 0x0102});
        // Check does not look at inService, so it is compared separately.
        EXPECT_EQ(machine.inService, c.after);
    }
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
