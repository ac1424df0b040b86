// Small hand-assembled programs run step by step, as the run loop runs
// them (an instruction, then a timer tick), ending in the exact state the
// instruction set predicts.
#include <numeric>

#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

class ProgramTest : public CoreTest {};

TEST_F(ProgramTest, NestedDelayLoopTakesAnExactNumberOfSteps) {
    Place(0x0000, {
                      0x75, 0x89, 0x01,  // 0000 MOV TMOD,#01h     timer 0, 16 bits
                      0x75, 0x88, 0x10,  // 0003 MOV TCON,#10h     TR0
                      0x7A, 0x0A,        // 0006 MOV R2,#10
                      0x7B, 0x00,        // 0008 outer: MOV R3,#0    256 inner turns
                      0xDB, 0xFE,        // 000A DJNZ R3,$
                      0xDA, 0xFA,        // 000C DJNZ R2,outer
                      0x80, 0xFE,        // 000E SJMP $
                  });
    // Three set-up steps, then ten outer turns of 1 + 256 + 1 steps.
    const long steps = 3 + 10 * (1 + 256 + 1);
    EXPECT_EQ(RunUntil(0x000E, 100000), steps);
    EXPECT_EQ(Reg(2), 0x00);
    EXPECT_EQ(Reg(3), 0x00);
    // Timer 0 ran from the tick after MOV TCON on.
    const long counted = steps - 1;
    EXPECT_EQ(machine.iram[sfr::TL0], counted & 0xFF);
    EXPECT_EQ(machine.iram[sfr::TH0], counted >> 8);
}

TEST_F(ProgramTest, MovcTableLookUpSummedIntoSixteenBits) {
    const Bytes table = {0x9C, 0xF0, 0x3D, 0x88, 0xFF, 0x01, 0x77, 0xC4};
    Place(0x0000, {
                      0x90, 0x01, 0x00,  // 0000 MOV DPTR,#0100h
                      0x78, 0x00,        // 0003 MOV R0,#0      index
                      0x79, 0x00,        // 0005 MOV R1,#0      sum, low byte
                      0x7A, 0x08,        // 0007 MOV R2,#8      count
                      0xE8,              // 0009 loop: MOV A,R0
                      0x93,              // 000A MOVC A,@A+DPTR
                      0x29,              // 000B ADD A,R1
                      0xF9,              // 000C MOV R1,A
                      0xE4,              // 000D CLR A
                      0x3B,              // 000E ADDC A,R3     sum, high byte
                      0xFB,              // 000F MOV R3,A
                      0x08,              // 0010 INC R0
                      0xDA, 0xF6,        // 0011 DJNZ R2,loop
                      0x80, 0xFE,        // 0013 SJMP $
                  });
    Place(0x0100, table);

    EXPECT_EQ(RunUntil(0x0013, 10000), 4 + 8 * 9);  // nine instructions a turn
    const int sum = std::accumulate(table.begin(), table.end(), 0);
    EXPECT_EQ(Reg(1), sum & 0xFF);
    EXPECT_EQ(Reg(3), sum >> 8);
    EXPECT_EQ(Reg(0), 8);
    EXPECT_EQ(Dptr(), 0x0100);
    EXPECT_EQ(Psw() & psw::P, OddParity(Acc()));
}

TEST_F(ProgramTest, CallChainReturnsThroughAStackInRam) {
    Place(0x0000, {
                      0x75, 0x81, 0x2F,  // 0000 MOV SP,#2Fh
                      0x12, 0x02, 0x00,  // 0003 LCALL f
                      0x80, 0xFE,        // 0006 SJMP $
                  });
    Place(0x0200, {
                      0x74, 0x02,        // 0200 f: MOV A,#2
                      0x51, 0x80,        // 0202 ACALL look_up
                      0xFF,              // 0204 MOV R7,A
                      0x12, 0x03, 0x00,  // 0205 LCALL h
                      0x22,              // 0208 RET
                  });
    Place(0x0280, {
                      0x04,                    // 0280 look_up: INC A      skip the RET
                      0x83,                    // 0281 MOVC A,@A+PC
                      0x22,                    // 0282 RET
                      0x0A, 0x14, 0x1E, 0x28,  // 0283 the table
                  });
    Place(0x0300, {
                      0x0F,  // 0300 h: INC R7
                      0x22,  // 0301 RET
                  });

    EXPECT_EQ(RunUntil(0x0006, 1000), 12);
    EXPECT_EQ(Acc(), 0x1E);
    EXPECT_EQ(Reg(7), 0x1F);
    EXPECT_EQ(Sp(), 0x2F);
    // The return addresses stay behind in RAM, low byte first; the second
    // call from f reused the slot of the first.
    EXPECT_EQ(machine.iram[0x30], 0x06);
    EXPECT_EQ(machine.iram[0x31], 0x00);
    EXPECT_EQ(machine.iram[0x32], 0x08);
    EXPECT_EQ(machine.iram[0x33], 0x02);
    EXPECT_EQ(Psw(), 0x00);
}

// The firmware's way of timing a tone: poll TF0, clear it, reload timer 0 and
// toggle the speaker pin.
TEST_F(ProgramTest, PollingTimerZeroTogglesTheSpeaker) {
    Place(0x0000, {
                      0x7A, 0x03,        // 0000 MOV R2,#3
                      0x75, 0x89, 0x01,  // 0002 MOV TMOD,#01h
                      0x75, 0x8C, 0xFF,  // 0005 MOV TH0,#0FFh
                      0x75, 0x8A, 0xF0,  // 0008 MOV TL0,#0F0h
                      0xD2, 0x8C,        // 000B SETB TR0
                      0x30, 0x8D, 0xFD,  // 000D wait: JNB TF0,wait
                      0xC2, 0x8D,        // 0010 CLR TF0
                      0x75, 0x8C, 0xFF,  // 0012 MOV TH0,#0FFh
                      0x75, 0x8A, 0xF0,  // 0015 MOV TL0,#0F0h
                      0xB2, 0x92,        // 0018 CPL P1.2
                      0xDA, 0xF1,        // 001A DJNZ R2,wait
                      0x80, 0xFE,        // 001C SJMP $
                  });
    // The tick after SETB TR0 is the first count from 0xFFF0, so TF0 rises
    // at the 15th JNB's tick and the 16th falls through. After a reload,
    // CPL and DJNZ add two counts, so 14 JNBs wait. Each turn ends with the
    // five steps CLR, MOV, MOV, CPL and DJNZ.
    const long steps = 5 + (16 + 5) + 2 * (14 + 5);
    EXPECT_EQ(RunUntil(0x001C, 10000), steps);
    EXPECT_EQ(machine.iram[sfr::P1], 0xFB);  // toggled three times
    EXPECT_EQ(Reg(2), 0x00);
    EXPECT_EQ(machine.iram[sfr::TL0], 0xF3);
    EXPECT_EQ(machine.iram[sfr::TH0], 0xFF);
    EXPECT_EQ(Tcon(), 0x10);
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
