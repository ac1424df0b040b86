// The AT89C2051's power: idle woken by each kind of interrupt at the cycle
// a running chip would take it, power-down left only by a reset, the RST
// pin and the pin reset keeping RAM, the power-on fill of RAM. Programs are
// hand-assembled; the machine is moved on by SleepUntil and by the run loop
// and the two must agree with a chip that runs NOPs instead of sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/power.h"
#include "core/run_machine.h"
#include "core/serial_port.h"

namespace vardek {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t PCON = 0x87, TCON = 0x88, TMOD = 0x89, TL0 = 0x8A, TL1 = 0x8B, TH0 = 0x8C, TH1 = 0x8D;
constexpr std::uint8_t P1 = 0x90, SCON = 0x98, IE = 0xA8, P3 = 0xB0, SP = 0x81;
constexpr std::uint8_t TR0 = 0x10, TR1 = 0x40, TF0 = 0x20, IT0 = 0x01;
constexpr std::uint8_t EA = 0x80, EX0 = 0x01, ET0 = 0x02, ES = 0x10;
constexpr std::uint8_t IDL = 0x01, PD = 0x02, GF0 = 0x04;
constexpr std::uint8_t RETI = 0x32;
constexpr std::uint8_t Speaker = 0x04, Int0 = 0x04;

constexpr std::uint16_t start = 0x0100;
// ORL PCON,#data: two cycles, a watched write.
Bytes OrlPcon(std::uint8_t bits) { return {0x43, PCON, bits}; }
const Bytes cplSpeaker = {0xB2, 0x92};  // CPL P1.2: one cycle

void PowerOn(MachineModel model = MachineModel::At89c2051) {
    machine = MachineState{};
    InitMachine(model);
    // Every handler toggles the speaker pin and returns.
    for (std::uint16_t vector = 0x03; vector <= 0x23; vector += 8) {
        std::copy(cplSpeaker.begin(), cplSpeaker.end(), machine.code + vector);
        machine.code[vector + 2] = RETI;
    }
    machine.iram[SP] = 0x30;
}

// `program` at 0x0100, then NOPs.
void Program(const Bytes& program) {
    std::copy(program.begin(), program.end(), machine.code + start);
    machine.pc = start;
}

// The handlers are entered only by a vector, which pushes the return address
// onto the stack at 0x31 (a long wait runs the NOPs round into the vectors).
bool InHandler() { return machine.iram[SP] == 0x32; }

// One source waking the part. The program ends with ORL PCON,#bits: IDL to
// sleep, GF0 (a plain flag) for the same instruction on a chip that runs
// on. `fallAt`: the cycle at which the outside pulls INT0 low, if at all.
struct WakeCase {
    const char* name;
    void (*setUp)();
    Bytes program;
    std::uint64_t fallAt;
    std::uint64_t handlerAt;  // the machine cycle at which the handler starts
};

class IdleWakeUp : public ::testing::TestWithParam<WakeCase> {
protected:
    void SetUpChip(std::uint8_t pconBits) {
        const WakeCase& c = GetParam();
        PowerOn();
        c.setUp();
        Bytes program = c.program;
        const Bytes sleep = OrlPcon(pconBits);
        program.insert(program.end(), sleep.begin(), sleep.end());
        Program(program);
        sleepEnd_ = static_cast<std::uint16_t>(start + program.size());
    }
    std::uint16_t sleepEnd_ = 0;
};

void TimerSoon() {
    machine.iram[TMOD] = 0x01;
    machine.iram[TH0] = 0xFF;
    machine.iram[TL0] = 0xF0;
    machine.iram[TCON] = TR0;
    machine.iram[IE] = EA | ET0;
}

void TimerLate() {  // half a 16-bit count: a long way to jump
    machine.iram[TMOD] = 0x01;
    machine.iram[TH0] = 0x80;
    machine.iram[TCON] = TR0;
    machine.iram[IE] = EA | ET0;
}

void EdgeOnInt0() {
    machine.iram[TCON] = IT0;
    machine.iram[IE] = EA | EX0;
}

// Timer 1 in mode 2 as the baud clock, the port in mode 1 receiving.
void Serial() {
    machine.iram[TMOD] = 0x20;
    machine.iram[TH1] = machine.iram[TL1] = 0xFD;
    machine.iram[TCON] = TR1;
    machine.iram[SCON] = 0x50;
    machine.iram[IE] = EA | ES;
}

void SerialReceive() {
    Serial();
    const std::uint8_t byte = 0x41;
    QueueSerialInput({&byte, 1});
}

// The reference: the same setup running NOPs, stepped one instruction at a
// time, the pin pulled low once the clock has reached fallAt.
std::uint64_t HandlerStartRunning(const WakeCase& c) {
    while (!InHandler() && machine.cycles < 200000) {
        if (c.fallAt != 0 && machine.cycles >= c.fallAt) machine.iram[P3] &= ~Int0;
        StepMachine();
    }
    return machine.cycles;
}

TEST_P(IdleWakeUp, TheHandlerStartsWhereARunningChipWouldTakeIt) {
    const WakeCase& c = GetParam();
    SetUpChip(GF0);
    EXPECT_EQ(HandlerStartRunning(c), c.handlerAt) << "the chip that runs on";

    SetUpChip(IDL);
    while (machine.pc != sleepEnd_) StepMachine();
    EXPECT_EQ(MachinePowerState(), PowerState::Idle);
    EXPECT_TRUE(PartAsleep());
    const std::uint64_t asleepAt = machine.cycles;
    const std::uint64_t steps = machine.steps;
    StepMachine();
    EXPECT_EQ(machine.cycles, asleepAt + 1) << "a step of an idle chip is one cycle";
    EXPECT_EQ(machine.steps, steps);
    EXPECT_EQ(machine.pc, sleepEnd_);
    if (c.fallAt != 0) {
        EXPECT_EQ(SleepUntil(c.fallAt), SleepOutcome::Reached);
        EXPECT_EQ(machine.cycles, c.fallAt);
        machine.iram[P3] &= ~Int0;
    }
    ASSERT_EQ(SleepUntil(sleepForever), SleepOutcome::Woken);
    EXPECT_EQ(machine.cycles, c.handlerAt);
    EXPECT_TRUE(InHandler());
    EXPECT_EQ(MachinePowerState(), PowerState::Running) << "taking the interrupt clears IDL";
    EXPECT_EQ(machine.iram[PCON] & IDL, 0);
    const TimeInStates times = TimeInEachState();
    EXPECT_EQ(times.running + times.idle, machine.cycles);
    EXPECT_EQ(times.idle, c.handlerAt - 2 - asleepAt) << "every cycle to the vector's two";

    StepMachine();  // CPL P1.2
    StepMachine();  // RETI
    EXPECT_EQ(machine.pc, sleepEnd_) << "RETI returns after the instruction that set IDL";
    EXPECT_EQ(MachinePowerState(), PowerState::Running);
}

// The run loop jumps through idle: the handler's first instruction starts
// at handlerAt, so a run to that moment leaves it undone and a run one
// cycle further does it.
TEST_P(IdleWakeUp, TheRunLoopWakesAtTheSameCycle) {
    const WakeCase& c = GetParam();
    SetUpChip(IDL);
    if (c.fallAt != 0) {
        RunMachineTo(c.fallAt);
        EXPECT_EQ(MachinePowerState(), PowerState::Idle);
        machine.iram[P3] &= ~Int0;
    }
    RunMachineTo(c.handlerAt);
    EXPECT_EQ(machine.cycles, c.handlerAt) << std::hex << machine.pc;
    EXPECT_NE(machine.iram[P1] & Speaker, 0);
    EXPECT_EQ(MachinePowerState(), PowerState::Running);
    RunMachineTo(c.handlerAt + 1);
    EXPECT_EQ(machine.iram[P1] & Speaker, 0) << "the handler's CPL P1.2";
}

// The timer: counting from 0xFFF0 each cycle, the overflow raises TF0 by
// cycle 16, which the next cycle polls; the vector takes two. INT0: the
// fall at 40 is sampled in cycle 40, polled in 41. The serial port: RI with
// the byte's stop bit.
INSTANTIATE_TEST_SUITE_P(Sources, IdleWakeUp,
                         ::testing::Values(WakeCase{"Timer0", TimerSoon, {}, 0, 16 + 1 + 2},
                                           WakeCase{"Timer0AfterHalfACount", TimerLate, {}, 0, 32768 + 1 + 2},
                                           WakeCase{"Int0FallingEdge", EdgeOnInt0, {}, 40, 41 + 1 + 2},
                                           WakeCase{"SerialReceive", SerialReceive, {}, 0, 921},
                                           WakeCase{"SerialTransmit", Serial, {0x75, 0x99, 0x55}, 0, 964}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Idle, NothingInsideCanWakeItWithoutAnEnabledSource) {
    PowerOn();
    TimerSoon();
    machine.iram[IE] = EA;  // the timer overflows, but its interrupt is off
    Program(OrlPcon(IDL));
    StepMachine();
    EXPECT_EQ(SleepUntil(sleepForever), SleepOutcome::NeverWakes);
    EXPECT_EQ(machine.iram[TCON] & TF0, TF0) << "the timer went on counting";
    EXPECT_EQ(SleepUntil(1'000'000), SleepOutcome::Reached);
    EXPECT_EQ(machine.cycles, 1'000'000u);
    EXPECT_EQ(TimeInEachState().idle, 1'000'000u - 2);
}

TEST(PowerDown, OnlyAResetEndsIt) {
    PowerOn();
    TimerSoon();
    EdgeOnInt0();
    machine.iram[IE] = EA | EX0 | ET0;
    machine.iram[0x40] = 0x5A;
    Program(OrlPcon(IDL | PD));  // power-down wins
    StepMachine();
    EXPECT_EQ(MachinePowerState(), PowerState::PowerDown);
    const std::uint8_t count = machine.iram[TL0];

    EXPECT_EQ(SleepUntil(sleepForever), SleepOutcome::NeverWakes);
    machine.iram[P3] &= ~Int0;
    RunMachineTo(3'000'000);
    EXPECT_EQ(machine.cycles, 3'000'000u) << "the clock goes on";
    EXPECT_EQ(machine.iram[TL0], count) << "nothing counts";
    EXPECT_EQ(machine.iram[TCON] & TF0, 0);
    EXPECT_EQ(machine.pc, start + 3);
    const TimeInStates times = TimeInEachState();
    EXPECT_EQ(times.powerDown, 3'000'000u - 2);
    EXPECT_EQ(times.running, 2u);

    PinReset();
    EXPECT_EQ(MachinePowerState(), PowerState::Running);
    EXPECT_EQ(machine.pc, 0x0000);
    EXPECT_EQ(machine.iram[PCON], 0x00);
    EXPECT_EQ(machine.iram[IE], 0x00);
    EXPECT_EQ(machine.iram[SP], 0x07);
    EXPECT_EQ(machine.iram[0x40], 0x5A) << "RAM kept";
    EXPECT_EQ(machine.cycles, 3'000'000u);
    EXPECT_EQ(TimeInEachState().powerDown, times.powerDown) << "kept until the next power-on";
}

// A frame on its way when the oscillator stops stays where it is: TXD holds
// its level and TI does not rise. Mode 2 counts its bits on the oscillator
// itself: eleven bits of 16 / 3 machine cycles.
TEST(PowerDown, TheSerialPortStandsStill) {
    PowerOn();
    machine.iram[SCON] = 0x80;
    Program({0x75, 0x99, 0x55, 0x80, 0xFE});  // MOV SBUF,#55h; SJMP $
    RunMachineTo(30);                         // the frame is half out
    ASSERT_EQ(SerialSentSince(0).bytes.size(), 1u);
    ASSERT_EQ(machine.iram[SCON] & 0x02, 0) << "TI";
    machine.iram[PCON] |= PD;
    const std::uint8_t pins = machine.iram[P3];
    RunMachineTo(100'000);
    EXPECT_EQ(machine.iram[P3], pins);
    EXPECT_EQ(machine.iram[SCON] & 0x02, 0) << "TI";
}

TEST(ResetPin, HoldsTheChipAndKeepsRam) {
    PowerOn();
    machine.iram[0x20] = 0x07;  // a ring count
    Program({0x05, 0x20, 0x75, P1, 0x00, 0x80, 0xFE});  // INC 20h; MOV P1,#0; SJMP $
    machine.code[0] = 0x02;  // LJMP 0100h
    machine.code[1] = 0x01;
    machine.code[2] = 0x00;
    machine.pc = 0;
    RunMachineTo(100);
    EXPECT_EQ(machine.iram[0x20], 0x08);
    EXPECT_EQ(machine.iram[P1], 0x00);

    HoldResetPin(true);
    EXPECT_TRUE(ResetPinHeld());
    EXPECT_EQ(machine.iram[P1], 0xFF) << "the latches read 1";
    RunMachineTo(10'000);
    EXPECT_EQ(machine.cycles, 10'000u);
    EXPECT_EQ(machine.pc, 0x0000) << "nothing runs";
    EXPECT_EQ(machine.iram[0x20], 0x08);
    HoldResetPin(false);
    EXPECT_FALSE(ResetPinHeld());
    RunMachineTo(10'100);
    EXPECT_EQ(machine.iram[0x20], 0x09) << "a warm start from 0x0000 with RAM kept";
    EXPECT_EQ(TimeInEachState().running, machine.cycles);
}

TEST(ResetPin, PinResetLeavesIdle) {
    PowerOn();
    machine.iram[0x7F] = 0xA5;
    Program(OrlPcon(IDL));
    StepMachine();
    ASSERT_EQ(MachinePowerState(), PowerState::Idle);
    PinReset();
    EXPECT_EQ(MachinePowerState(), PowerState::Running);
    EXPECT_FALSE(PartAsleep());
    EXPECT_EQ(machine.iram[0x7F], 0xA5);
}

// The designed machine's PCON is a plain byte.
TEST(DesignedMachine, SleepsNever) {
    PowerOn(MachineModel::Designed);
    machine.iram[0x40] = 0x33;
    Program(OrlPcon(IDL | PD));
    StepMachine();
    EXPECT_EQ(MachinePowerState(), PowerState::Running);
    EXPECT_FALSE(PartAsleep());
    StepMachine();
    EXPECT_EQ(machine.pc, start + 4);
    HoldResetPin(true);
    EXPECT_FALSE(ResetPinHeld());
    PinReset();
    FillRamAtPowerOn({PowerOnRam::Random, 1});
    EXPECT_EQ(machine.pc, start + 4);
    EXPECT_EQ(machine.iram[0x40], 0x33);
    EXPECT_EQ(SleepUntil(sleepForever), SleepOutcome::Awake);
    EXPECT_EQ(TimeInEachState().running, machine.cycles);
}

std::vector<std::uint8_t> Ram() { return {machine.iram, machine.iram + 0x80}; }

TEST(PowerOnRam, RandomFillComesBackFromItsSeed) {
    PowerOn();
    const std::vector<std::uint8_t> sfrsBefore(machine.iram + 0x80, machine.iram + 0x100);
    FillRamAtPowerOn({PowerOnRam::Random, 2500});
    const std::vector<std::uint8_t> first = Ram();
    EXPECT_EQ(std::vector<std::uint8_t>(machine.iram + 0x80, machine.iram + 0x100), sfrsBefore);
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](std::uint8_t b) { return b != 0; }), 100);
    FillRamAtPowerOn({PowerOnRam::Random, 2501});
    EXPECT_NE(Ram(), first);
    FillRamAtPowerOn({PowerOnRam::Random, 2500});
    EXPECT_EQ(Ram(), first);
    FillRamAtPowerOn({});
    EXPECT_EQ(Ram(), std::vector<std::uint8_t>(0x80, 0));
}

}  // namespace

}  // namespace vardek
