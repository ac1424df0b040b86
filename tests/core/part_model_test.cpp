// The AT89C2051 model: machine cycles, timers counting machine cycles in
// every mode, the five interrupt sources with their levels and timing
// rules, the 128 bytes of indirect RAM, the part's reset values and its
// 2 KiB of program memory. Single steps (StepMachine); the lazy runs are
// held to these by run_machine_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/opcode_info.h"
#include "core/run_machine.h"

namespace vardek {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t TCON = 0x88, TMOD = 0x89, TL0 = 0x8A, TL1 = 0x8B, TH0 = 0x8C, TH1 = 0x8D;
constexpr std::uint8_t P1 = 0x90, SCON = 0x98, IE = 0xA8, P3 = 0xB0, IP = 0xB8, SP = 0x81;
constexpr std::uint8_t TF0 = 0x20, TF1 = 0x80, TR0 = 0x10, TR1 = 0x40, IE0 = 0x02, IE1 = 0x08, IT0 = 0x01, IT1 = 0x04;
constexpr std::uint8_t EA = 0x80, EX0 = 0x01, ET0 = 0x02, EX1 = 0x04, ET1 = 0x08, ES = 0x10;

constexpr std::uint8_t NOP = 0x00, RETI = 0x32, MUL_AB = 0xA4;
const Bytes sjmpNext = {0x80, 0x00};  // SJMP to the next instruction: 2 cycles

class PartModel : public ::testing::Test {
protected:
    void SetUp() override { Reset(MachineModel::At89c2051); }

    static void Reset(MachineModel model) {
        machine = MachineState{};
        InitMachine(model);
        // Every vector returns at once unless a test places a handler.
        for (std::uint16_t vector = 0x03; vector <= 0x23; vector += 8) machine.code[vector] = RETI;
    }

    static void Place(std::uint16_t at, const Bytes& bytes) {
        for (std::uint8_t b : bytes) machine.code[at++] = b;
    }

    // Places `bytes` at 0x0100 and points pc at them.
    static void Program(const Bytes& bytes) {
        Place(0x0100, bytes);
        machine.pc = 0x0100;
    }

    static std::uint8_t& Sfr(std::uint8_t address) { return machine.iram[address]; }

    // The address a vector pushed, read from the stack.
    static std::uint16_t PushedAddress() {
        const std::uint8_t sp = Sfr(SP);
        return static_cast<std::uint16_t>(machine.iram[sp] << 8 | machine.iram[sp - 1]);
    }

    // The vectors entered within `steps` steps, in order (the programs of
    // these tests push only by being interrupted).
    static std::vector<std::uint16_t> VectorsTaken(int steps) {
        std::vector<std::uint16_t> vectors;
        for (int k = 0; k < steps; ++k) {
            const std::uint8_t sp = Sfr(SP);
            StepMachine();
            if (Sfr(SP) == static_cast<std::uint8_t>(sp + 2)) vectors.push_back(machine.pc);
        }
        return vectors;
    }
};

TEST_F(PartModel, ResetValuesAreThePartsDataSheet) {
    Sfr(0x87) = 0x55;  // as if left by a run before the reset
    machine.iram[0x30] = 0x66;
    InitMachine(MachineModel::At89c2051);
    for (int address = 0x80; address < 0x100; ++address) {
        std::uint8_t expected = 0x00;
        if (address == SP) expected = 0x07;
        if (address == P1 || address == P3) expected = 0xFF;
        EXPECT_EQ(machine.iram[address], expected) << std::hex << address;
    }
    EXPECT_EQ(machine.iram[0x30], 0x66) << "RAM keeps what it held";
    EXPECT_EQ(machine.pc, 0x0000);
    EXPECT_EQ(machine.inService, 0);
    EXPECT_EQ(machine.cycles, 0u);
    EXPECT_EQ(machine.steps, 0u);
}

// Both models count machine cycles by the instruction set table; one step
// is one instruction in both.
TEST_F(PartModel, EveryOpcodeTakesItsMachineCyclesInBothModels) {
    for (MachineModel model : {MachineModel::Designed, MachineModel::At89c2051}) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            Reset(model);
            Program({static_cast<std::uint8_t>(opcode), 0x00, 0x00});
            StepMachine();
            EXPECT_EQ(machine.cycles, opcodeInfo[opcode].cycles) << "opcode 0x" << std::hex << opcode;
            EXPECT_EQ(machine.steps, 1u);
        }
    }
}

TEST_F(PartModel, DesignedTimersStillCountOncePerStep) {
    Reset(MachineModel::Designed);
    Program({MUL_AB, MUL_AB});
    Sfr(TMOD) = 0x01;
    Sfr(TCON) = TR0;
    StepMachine();
    StepMachine();
    EXPECT_EQ(Sfr(TL0), 2);
    EXPECT_EQ(machine.cycles, 8u);
}

// One instruction of 1, 2 or 4 cycles from a given timer state: the counts
// after it.
struct TimerCase {
    const char* name;
    std::uint8_t tmod, tcon, tl0, th0, tl1, th1;
    Bytes instruction;
    std::uint8_t tl0After, th0After, tl1After, th1After, tconAfter;
    std::uint8_t p3 = 0xFF;
};

class PartTimers : public PartModel, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(PartTimers, CountEveryMachineCycle) {
    const TimerCase& c = GetParam();
    Program(c.instruction);
    Sfr(TMOD) = c.tmod;
    Sfr(TCON) = c.tcon;
    Sfr(TL0) = c.tl0;
    Sfr(TH0) = c.th0;
    Sfr(TL1) = c.tl1;
    Sfr(TH1) = c.th1;
    Sfr(P3) = c.p3;
    machine.lastPins = c.p3;
    StepMachine();
    EXPECT_EQ(Sfr(TL0), c.tl0After);
    EXPECT_EQ(Sfr(TH0), c.th0After);
    EXPECT_EQ(Sfr(TL1), c.tl1After);
    EXPECT_EQ(Sfr(TH1), c.th1After);
    EXPECT_EQ(Sfr(TCON), c.tconAfter);
}

INSTANTIATE_TEST_SUITE_P(
    AllModes, PartTimers,
    ::testing::Values(
        TimerCase{"Mode1OneCycle", 0x01, TR0, 0xFF, 0x12, 0, 0, {NOP}, 0x00, 0x13, 0, 0, TR0},
        TimerCase{"Mode1OverflowOneCycle", 0x01, TR0, 0xFF, 0xFF, 0, 0, {NOP}, 0x00, 0x00, 0, 0, TR0 | TF0},
        TimerCase{"Mode1OverflowOnSecondCycle", 0x01, TR0, 0xFE, 0xFF, 0, 0, sjmpNext, 0x00, 0x00, 0, 0, TR0 | TF0},
        TimerCase{"Mode1OverflowOnFirstCycle", 0x01, TR0, 0xFF, 0xFF, 0, 0, sjmpNext, 0x01, 0x00, 0, 0, TR0 | TF0},
        TimerCase{"Mode1FourCycles", 0x01, TR0, 0xFD, 0xFF, 0, 0, {MUL_AB}, 0x01, 0x00, 0, 0, TR0 | TF0},
        TimerCase{"Mode1FourCyclesNoOverflow", 0x01, TR0, 0xFB, 0xFF, 0, 0, {MUL_AB}, 0xFF, 0xFF, 0, 0, TR0},
        TimerCase{"Mode0CarriesFromFiveBits", 0x00, TR0, 0x1F, 0x07, 0, 0, sjmpNext, 0x01, 0x08, 0, 0, TR0},
        TimerCase{"Mode0Overflow", 0x00, TR0, 0x1E, 0xFF, 0, 0, {MUL_AB}, 0x02, 0x00, 0, 0, TR0 | TF0},
        TimerCase{"Mode0DropsTlBits7To5", 0x00, TR0, 0xE5, 0x00, 0, 0, sjmpNext, 0x07, 0x00, 0, 0, TR0},
        TimerCase{"Mode2ReloadsInTheMiddle", 0x02, TR0, 0xFE, 0x38, 0, 0, {MUL_AB}, 0x3A, 0x38, 0, 0, TR0 | TF0},
        TimerCase{"Mode2Timer1", 0x20, TR1, 0, 0, 0xFF, 0xFD, {NOP}, 0, 0, 0xFD, 0xFD, TR1 | TF1},
        TimerCase{"StoppedTimersHold", 0x11, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, {MUL_AB}, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
        TimerCase{"CounterModeGetsNoCount", 0x05, TR0, 0x10, 0, 0, 0, {MUL_AB}, 0x10, 0, 0, 0, TR0},
        TimerCase{"GateWaitsForInt0High", 0x09, TR0, 0x10, 0, 0, 0, {MUL_AB}, 0x10, 0, 0, 0, TR0 | IE0, 0xFB},
        TimerCase{"GateCountsWhileInt0High", 0x09, TR0, 0x10, 0, 0, 0, {MUL_AB}, 0x14, 0, 0, 0, TR0},
        TimerCase{"Gate1WaitsForInt1High", 0x90, TR1, 0, 0, 0x10, 0, {MUL_AB}, 0, 0, 0x10, 0, TR1 | IE1, 0xF7},
        // Mode 3: TL0 on TR0 raising TF0, TH0 on TR1 raising TF1, timer 1 on
        // without TR1 and without a flag.
        TimerCase{"Mode3TwoByteCounters", 0x03, TR0 | TR1, 0xFF, 0xFE, 0, 0, sjmpNext, 0x01, 0x00, 0x02, 0,
                  TR0 | TR1 | TF0 | TF1},
        TimerCase{"Mode3Timer1RunsWithoutItsFlag", 0x23, 0x00, 0, 0, 0xFF, 0xF0, sjmpNext, 0, 0, 0xF1, 0xF0, 0x00},
        TimerCase{"Timer1InMode3Holds", 0x30, TR1, 0, 0, 0xFF, 0xFF, {MUL_AB}, 0, 0, 0xFF, 0xFF, TR1}),
    [](const auto& param) { return std::string(param.param.name); });

// Where the overflow falls within an instruction decides whether the
// interrupt follows that instruction or the next one: the flag is sampled
// at the end of its cycle and polled in the following cycle, and only a
// poll in an instruction's last cycle can vector.
struct PollCase {
    const char* name;
    Bytes first;           // the instruction during which timer 0 overflows
    std::uint8_t tl0;      // TH0 = 0xFF: the overflow comes on count 0x100 - tl0
    bool afterFirst;       // vectored after `first` (else after the NOP that follows)
    std::uint64_t cycles;  // machine cycles when the handler starts
};

class TimerInterruptPoll : public PartModel, public ::testing::WithParamInterface<PollCase> {};

TEST_P(TimerInterruptPoll, FollowsTheInstructionWhoseLastCycleSawTheFlag) {
    const PollCase& c = GetParam();
    Bytes program = c.first;
    program.push_back(NOP);
    Program(program);
    Sfr(TMOD) = 0x01;
    Sfr(TL0) = c.tl0;
    Sfr(TH0) = 0xFF;
    Sfr(TCON) = TR0;
    Sfr(IE) = EA | ET0;
    Sfr(SP) = 0x30;

    StepMachine();
    if (!c.afterFirst) {
        EXPECT_EQ(machine.pc, 0x0100 + c.first.size()) << "not vectored after the first instruction";
        StepMachine();
    }
    ASSERT_EQ(machine.pc, 0x000B);
    const auto returnTo = static_cast<std::uint16_t>(0x0100 + c.first.size() + (c.afterFirst ? 0 : 1));
    EXPECT_EQ(PushedAddress(), returnTo);
    EXPECT_EQ(Sfr(SP), 0x32);
    EXPECT_EQ(machine.inService, 0x01);
    EXPECT_EQ(Sfr(TCON) & TF0, 0) << "vectoring clears TF0";
    EXPECT_EQ(machine.cycles, c.cycles);
}

INSTANTIATE_TEST_SUITE_P(Cycles, TimerInterruptPoll,
                         ::testing::Values(PollCase{"OneCycle", {NOP}, 0xFF, false, 1 + 1 + 2},
                                           PollCase{"TwoCyclesOverflowOnFirst", sjmpNext, 0xFF, true, 2 + 2},
                                           PollCase{"TwoCyclesOverflowOnSecond", sjmpNext, 0xFE, false, 2 + 1 + 2},
                                           PollCase{"FourCyclesOverflowOnThird", {MUL_AB}, 0xFD, true, 4 + 2},
                                           PollCase{"FourCyclesOverflowOnLast", {MUL_AB}, 0xFC, false, 4 + 1 + 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// Each source with its vector; which flags vectoring clears.
struct SourceCase {
    const char* name;
    std::uint8_t enable;
    std::uint8_t tcon;  // after the request is set up
    std::uint8_t scon;
    std::uint8_t p3;  // driven by the host before the first step
    std::uint16_t vector;
    std::uint8_t tconAfter, sconAfter;
};

class InterruptSources : public PartModel, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(InterruptSources, VectorToTheirAddress) {
    const SourceCase& c = GetParam();
    Program({NOP, NOP, NOP, NOP});
    Sfr(IE) = EA | c.enable;
    Sfr(TCON) = c.tcon;
    Sfr(SCON) = c.scon;
    Sfr(P3) = c.p3;
    const auto vectors = VectorsTaken(3);
    ASSERT_FALSE(vectors.empty());
    EXPECT_EQ(vectors.front(), c.vector);
    EXPECT_EQ(Sfr(TCON), c.tconAfter);
    EXPECT_EQ(Sfr(SCON), c.sconAfter);
}

INSTANTIATE_TEST_SUITE_P(All, InterruptSources,
                         ::testing::Values(SourceCase{"External0Edge", EX0, IT0, 0, 0xFB, 0x0003, IT0, 0},
                                           SourceCase{"External0Level", EX0, 0, 0, 0xFB, 0x0003, IE0, 0},
                                           SourceCase{"Timer0", ET0, TF0, 0, 0xFF, 0x000B, 0, 0},
                                           SourceCase{"External1Edge", EX1, IT1, 0, 0xF7, 0x0013, IT1, 0},
                                           SourceCase{"External1Level", EX1, 0, 0, 0xF7, 0x0013, IE1, 0},
                                           SourceCase{"Timer1", ET1, TF1, 0, 0xFF, 0x001B, 0, 0},
                                           SourceCase{"SerialTransmit", ES, 0, 0x02, 0xFF, 0x0023, 0, 0x02},
                                           SourceCase{"SerialReceive", ES, 0, 0x01, 0xFF, 0x0023, 0, 0x01}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PartModel, NothingIsTakenWithoutEaOrTheSourcesEnable) {
    Program(Bytes(8, NOP));
    Sfr(TCON) = TF0 | TF1;
    Sfr(IE) = ET0 | ET1;  // EA clear
    EXPECT_TRUE(VectorsTaken(3).empty());
    Sfr(IE) = EA | EX0;  // the wrong source
    EXPECT_TRUE(VectorsTaken(3).empty());
}

TEST_F(PartModel, FixedOrderWithinALevel) {
    Program(Bytes(32, NOP));
    Sfr(IE) = EA | EX0 | ET0 | EX1 | ET1 | ES;
    Sfr(TCON) = IT0 | IT1 | TF0 | TF1 | IE0 | IE1;
    Sfr(SCON) = 0x02;
    const auto vectors = VectorsTaken(12);
    ASSERT_GE(vectors.size(), 5u);
    EXPECT_EQ(std::vector<std::uint16_t>(vectors.begin(), vectors.begin() + 5),
              (std::vector<std::uint16_t>{0x03, 0x0B, 0x13, 0x1B, 0x23}));
}

TEST_F(PartModel, HighLevelGoesFirst) {
    Program(Bytes(8, NOP));
    Sfr(IE) = EA | ET0 | ET1;
    Sfr(IP) = ET1;  // timer 1 high
    Sfr(TCON) = TF0 | TF1;
    StepMachine();
    EXPECT_EQ(machine.pc, 0x001B);
    EXPECT_EQ(machine.inService, 0x02);
}

// A high-level request interrupts a low-level handler; a low one waits for
// its RETI, and the handler of the same level is not interrupted.
TEST_F(PartModel, HighInterruptsLowAndLevelsUnwindInOrder) {
    Place(0x000B, {NOP, NOP, NOP, RETI});  // timer 0, low
    Place(0x001B, {NOP, RETI});            // timer 1, high
    Program(Bytes(8, NOP));
    Sfr(IE) = EA | ET0 | ET1 | EX1;
    Sfr(IP) = ET1;
    Sfr(SP) = 0x30;
    Sfr(TCON) = TF0;
    StepMachine();
    ASSERT_EQ(machine.pc, 0x000B);
    Sfr(TCON) |= IE1 | IT1;  // a low request in the low handler waits
    StepMachine();
    EXPECT_EQ(machine.pc, 0x000C);
    Sfr(TCON) |= TF1;  // a high one does not
    StepMachine();
    EXPECT_EQ(machine.pc, 0x001B);
    EXPECT_EQ(machine.inService, 0x03);
    StepMachine();  // NOP in the high handler
    StepMachine();  // its RETI
    EXPECT_EQ(machine.pc, 0x000D) << "back in the low handler";
    EXPECT_EQ(machine.inService, 0x01);
    StepMachine();  // NOP
    StepMachine();  // RETI of the low handler
    EXPECT_EQ(machine.inService, 0x00);
    EXPECT_EQ(machine.pc, 0x0101);
    StepMachine();  // one instruction after RETI, then the waiting IE1
    EXPECT_EQ(machine.pc, 0x0013);
    EXPECT_EQ(PushedAddress(), 0x0102);
}

TEST_F(PartModel, HighLevelInServiceBlocksEverything) {
    Place(0x001B, Bytes(6, NOP));
    Program(Bytes(8, NOP));
    Sfr(IE) = EA | ET0 | ET1;
    Sfr(IP) = ET0 | ET1;
    Sfr(TCON) = TF1;
    StepMachine();
    ASSERT_EQ(machine.pc, 0x001B);
    Sfr(TCON) |= TF0;
    EXPECT_TRUE(VectorsTaken(4).empty());
}

// After RETI one more instruction runs before the next vector: a level
// request held low is served again and again, one main-program
// instruction apart.
TEST_F(PartModel, RetiLetsOneInstructionRunBeforeTheNextVector) {
    Program(Bytes(8, NOP));
    Sfr(IE) = EA | EX0;
    Sfr(P3) = 0xFB;  // INT0 held low, level mode
    Sfr(SP) = 0x30;
    std::vector<std::uint16_t> trace;
    for (int k = 0; k < 7; ++k) {
        StepMachine();
        trace.push_back(machine.pc);
    }
    // NOP at 0100 (the level is sampled in its cycle), NOP at 0101 then the
    // vector, RETI, NOP at 0102 then the vector again ...
    EXPECT_EQ(trace, (std::vector<std::uint16_t>{0x0101, 0x0003, 0x0102, 0x0003, 0x0103, 0x0003, 0x0104}));
    EXPECT_NE(Sfr(TCON) & IE0, 0) << "level mode: vectoring leaves IE0 as the pin says";
}

struct HoldCase {
    const char* name;
    Bytes write;  // writes IE or IP (or, for the control, neither)
    bool holds;
};

class InterruptHold : public PartModel, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(InterruptHold, AfterAWriteToIeOrIp) {
    const HoldCase& c = GetParam();
    Bytes program = c.write;
    program.push_back(NOP);
    program.push_back(NOP);
    Program(program);
    Sfr(IE) = EA | ET0;
    Sfr(TCON) = TF0;
    Sfr(SP) = 0x30;
    machine.pc = 0x0100;
    StepMachine();
    if (c.holds) {
        EXPECT_EQ(machine.pc, 0x0100 + c.write.size()) << "held for one instruction";
        StepMachine();
        EXPECT_EQ(machine.pc, 0x000B);
        EXPECT_EQ(PushedAddress(), 0x0100 + c.write.size() + 1);
    } else {
        EXPECT_EQ(machine.pc, 0x000B);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, InterruptHold,
                         ::testing::Values(HoldCase{"SetbEa", {0xD2, 0xAF}, true},
                                           HoldCase{"MovIe", {0x75, 0xA8, EA | ET0}, true},
                                           HoldCase{"OrlIp", {0x43, 0xB8, 0x00}, true},
                                           HoldCase{"ClrPx0", {0xC2, 0xB8}, true},
                                           HoldCase{"ReadOfIeDoesNotHold", {0xE5, 0xA8}, false},
                                           HoldCase{"OtherWriteDoesNotHold", {0x75, 0x30, 0x00}, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Edge mode: one vector per falling edge, however long the pin stays low;
// a low of one machine cycle made by the firmware itself is seen.
TEST_F(PartModel, EdgeModeTakesEachFallingEdgeOnce) {
    Program(Bytes(40, NOP));
    Sfr(IE) = EA | EX0;
    Sfr(TCON) = IT0;
    Sfr(SP) = 0x30;
    Sfr(P3) = 0xFB;
    EXPECT_EQ(VectorsTaken(10).size(), 1u);
    Sfr(P3) = 0xFF;
    EXPECT_TRUE(VectorsTaken(3).empty());
    Sfr(P3) = 0xFB;
    EXPECT_EQ(VectorsTaken(3).size(), 1u);
}

TEST_F(PartModel, EdgeModeSeesAOneCyclePulse) {
    Program({0xC2, 0xB2, 0xD2, 0xB2, NOP, NOP, NOP});  // CLR P3.2, SETB P3.2
    Sfr(TCON) = IT0;
    StepMachine();
    StepMachine();
    EXPECT_NE(Sfr(TCON) & IE0, 0);
    EXPECT_EQ(Sfr(P3), 0xFF);
}

TEST_F(PartModel, LevelModeFlagFollowsThePin) {
    Program(Bytes(8, NOP));
    Sfr(P3) = 0xF3;  // INT0 and INT1 low
    StepMachine();
    EXPECT_EQ(Sfr(TCON) & (IE0 | IE1), IE0 | IE1);
    Sfr(P3) = 0xFF;
    StepMachine();
    EXPECT_EQ(Sfr(TCON) & (IE0 | IE1), 0);
}

// The part has 128 bytes of RAM: @Ri and the stack at 0x80 and above reach
// nothing (reads give 0xFF, writes are lost), where the designed machine
// reaches the SFR bytes.
struct IndirectCase {
    const char* name;
    Bytes program;
    std::uint8_t r0, sp, acc;
    std::uint8_t accAfter, spAfter;
};

class IndirectAbove7F : public PartModel, public ::testing::WithParamInterface<IndirectCase> {};

TEST_P(IndirectAbove7F, ReachesNoRamOnThePart) {
    const IndirectCase& c = GetParam();
    Program(c.program);
    machine.iram[0x00] = c.r0;
    Sfr(SP) = c.sp;
    Sfr(0xE0) = c.acc;
    std::uint8_t sfrsBefore[128];
    std::copy(machine.iram + 0x80, machine.iram + 0x100, sfrsBefore);
    StepMachine();
    EXPECT_EQ(Sfr(0xE0), c.accAfter);
    EXPECT_EQ(Sfr(SP), c.spAfter);
    for (int address = 0x80; address < 0x100; ++address) {
        if (address == 0xE0 || address == SP || address == 0xD0) continue;
        EXPECT_EQ(machine.iram[address], sfrsBefore[address - 0x80]) << std::hex << address;
    }
}

INSTANTIATE_TEST_SUITE_P(Part, IndirectAbove7F,
                         ::testing::Values(IndirectCase{"MovAtR0A", {0xF6}, 0x90, 0x07, 0x12, 0x12, 0x07},
                                           IndirectCase{"MovAAtR0", {0xE6}, 0x90, 0x07, 0x12, 0xFF, 0x07},
                                           IndirectCase{"IncAtR0", {0x06}, 0x81, 0x07, 0x12, 0x12, 0x07},
                                           IndirectCase{"XchAAtR0", {0xC6}, 0xF0, 0x07, 0x12, 0xFF, 0x07},
                                           IndirectCase{"PushAbove7F", {0xC0, 0xE0}, 0x00, 0x7F, 0x12, 0x12, 0x80},
                                           IndirectCase{"PopAbove7F", {0xD0, 0xE0}, 0x00, 0x90, 0x12, 0xFF, 0x8F}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PartModel, CallWithTheStackAbove7FLosesItsReturnAddress) {
    Program({0x12, 0x02, 0x00});  // LCALL 0200h
    Place(0x0200, {0x22});        // RET
    Sfr(SP) = 0x7F;
    machine.iram[0x7F] = 0x44;
    StepMachine();
    EXPECT_EQ(Sfr(SP), 0x81);
    EXPECT_EQ(Sfr(P1), 0xFF);
    EXPECT_EQ(machine.iram[0x7F], 0x44);
    StepMachine();
    EXPECT_EQ(machine.pc, 0xFFFF) << "RET pops 0xFF twice";
}

TEST_F(PartModel, DesignedMachineStillReachesSfrsIndirectly) {
    Reset(MachineModel::Designed);
    Program({0xF6});  // MOV @R0,A
    machine.iram[0x00] = 0x90;
    Sfr(0xE0) = 0x12;
    StepMachine();
    EXPECT_EQ(Sfr(P1), 0x12);
}

TEST_F(PartModel, ImageLongerThanTwoKilobytesIsRefused) {
    const Bytes fits(2048, 0x11);
    EXPECT_EQ(LoadCodeBytes(fits).status, ImageLoadResult::Status::Loaded);
    machine.code[0] = 0x00;
    const Bytes tooLong(2049, 0x22);
    const ImageLoadResult result = LoadCodeBytes(tooLong);
    EXPECT_EQ(result.status, ImageLoadResult::Status::TooLongForPart);
    EXPECT_EQ(result.bytesLoaded, 0u);
    EXPECT_EQ(machine.code[0], 0x00) << "nothing of a refused image is loaded";
    EXPECT_EQ(ImageRefusal(tooLong.size(), MachineModel::At89c2051),
              "The image is 2049 bytes, more than the 2048 bytes of program memory of the AT89C2051.");
    EXPECT_EQ(ImageRefusal(fits.size(), MachineModel::At89c2051), "");

    Reset(MachineModel::Designed);
    EXPECT_EQ(LoadCodeBytes(tooLong).status, ImageLoadResult::Status::Loaded);
}

}  // namespace

}  // namespace vardek
