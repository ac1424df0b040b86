// Reset values, the parity table and the parity refresh that ends every
// instruction.
#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

class ResetTest : public CoreTest {};

TEST_F(ResetTest, SetsThePortsInterruptBytesAndNothingElse) {
    EXPECT_EQ(machine.pc, 0x0000);
    EXPECT_EQ(machine.inService, 0);
    std::uint8_t expected[256] = {};
    expected[sfr::P1] = 0xFF;
    expected[sfr::P2] = 0xFF;
    expected[sfr::P3] = 0xFF;
    expected[sfr::IE] = 0x60;
    expected[sfr::IP] = 0xE0;
    // SP, PSW, ACC, B, DPTR, the timer bytes and P0 all stay 0.
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(machine.iram[a], expected[a]) << "iram[0x" << std::hex << a << "]";
    }
}

TEST_F(ResetTest, ResetsPcAndInServiceButKeepsTheMemories) {
    machine.pc = 0x1234;
    machine.inService = 3;
    machine.iram[0x30] = 0x55;
    machine.iram[sfr::SP] = 0x07;
    machine.xram[0xFF34] = 0x66;
    machine.code[0x0010] = 0x77;
    InitMachine();
    EXPECT_EQ(machine.pc, 0x0000);
    EXPECT_EQ(machine.inService, 0);
    EXPECT_EQ(machine.iram[0x30], 0x55);
    EXPECT_EQ(machine.iram[sfr::SP], 0x07);
    EXPECT_EQ(machine.xram[0xFF34], 0x66);
    EXPECT_EQ(machine.code[0x0010], 0x77);
}

TEST_F(ResetTest, ParityTableCountsSetBits) {
    EXPECT_EQ(machine.parity[0x00], 0);
    EXPECT_EQ(machine.parity[0x01], 1);
    EXPECT_EQ(machine.parity[0x03], 0);
    EXPECT_EQ(machine.parity[0x07], 1);
    EXPECT_EQ(machine.parity[0xFF], 0);
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(machine.parity[v], OddParity(static_cast<std::uint8_t>(v))) << v;
    }
}

// Whatever writes PSW, P describes ACC once the instruction is over.
TEST_F(ResetTest, ParityFlagFollowsAccAfterEveryInstruction) {
    CheckAll({
        {.name = "MOV PSW,#0x01 with ACC 0x00", .bytes = {0x75, 0xD0, 0x01}, .after = {{sfr::PSW, 0x00}}},
        {.name = "MOV PSW,#0x00 with ACC 0x01",
         .bytes = {0x75, 0xD0, 0x00},
         .before = {{sfr::ACC, 0x01}},
         .after = {{sfr::PSW, 0x01}}},
        {.name = "MOV A,#0x07", .bytes = {0x74, 0x07}, .after = {{sfr::ACC, 0x07}, {sfr::PSW, 0x01}}},
        {.name = "MOV A,#0x03",
         .bytes = {0x74, 0x03},
         .before = {{sfr::PSW, 0x01}},
         .after = {{sfr::ACC, 0x03}, {sfr::PSW, 0x00}}},
        {.name = "POP PSW",
         .bytes = {0xD0, 0xD0},
         .before = {{sfr::SP, 0x30}, {0x30, 0xA1}, {sfr::ACC, 0x03}},
         .after = {{sfr::SP, 0x2F}, {sfr::PSW, 0xA0}}},
        {.name = "SETB 0xD0 with ACC of even parity", .bytes = {0xD2, 0xD0}, .after = {{sfr::PSW, 0x00}}},
        {.name = "CLR 0xD0 with ACC of odd parity",
         .bytes = {0xC2, 0xD0},
         .before = {{sfr::ACC, 0x01}, {sfr::PSW, 0x01}},
         .after = {{sfr::PSW, 0x01}}},
        {.name = "MOV @R1,A with R1 = 0xD0",
         .bytes = {0xF7},
         .before = {{0x01, 0xD0}, {sfr::ACC, 0x0E}},
         .after = {{sfr::PSW, 0x0F}}},
        {.name = "XCH A,PSW",
         .bytes = {0xC5, 0xD0},
         .before = {{sfr::ACC, 0x81}, {sfr::PSW, 0x40}},
         .after = {{sfr::ACC, 0x40}, {sfr::PSW, 0x81}}},
        {.name = "INC 0xE0 (ACC as a direct byte)",
         .bytes = {0x05, 0xE0},
         .after = {{sfr::ACC, 0x01}, {sfr::PSW, 0x01}}},
        {.name = "SETB 0xE1 (a bit of ACC)", .bytes = {0xD2, 0xE1}, .after = {{sfr::ACC, 0x02}, {sfr::PSW, 0x01}}},
    });
}

TEST_F(ResetTest, DirectReadOfPswSeesTheParityThePreviousInstructionLeft) {
    Place(0x0000, {0x74, 0x01,          // MOV A,#0x01
                   0x85, 0xD0, 0x30});  // MOV 0x30,PSW
    ExecuteInstruction();
    ExecuteInstruction();
    EXPECT_EQ(machine.iram[0x30], psw::P);
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
