// A run to a moment (timers counted lazily, the part's cycles gone through
// one by one only near an interrupt) must leave the machine exactly as
// single steps do. Random programs, biased towards the SFRs that steer the
// timers and the interrupts, run both ways on both models.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <algorithm>
#include <random>
#include <vector>

#include "core/instruction_counts.h"
#include "core/machine.h"
#include "core/pins.h"
#include "core/power.h"
#include "core/run_machine.h"
#include "core/serial_port.h"

namespace vardek {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Instructions that steer the timers and the interrupts; R stands for a
// random byte.
constexpr int R = -1;
const std::vector<std::vector<int>> steeringTemplates = {
    {0x75, 0x89, R},     // MOV TMOD,#r
    {0x75, 0x89, 0x23},  // MOV TMOD,#23h: timer 0 two byte counters, timer 1 on without a flag
    {0x75, 0x89, 0x03},  // MOV TMOD,#03h
    {0x75, 0x88, R},     // MOV TCON,#r
    {0x75, 0xA8, R},     // MOV IE,#r
    {0x75, 0xB8, R},     // MOV IP,#r
    {0x75, 0x8A, R},     // MOV TL0,#r
    {0x75, 0x8C, R},     // MOV TH0,#r
    {0x75, 0x8B, R},     // MOV TL1,#r
    {0x75, 0x8D, R},     // MOV TH1,#r
    {0x75, 0xB0, R},     // MOV P3,#r
    {0x75, 0x98, R},     // MOV SCON,#r
    {0xE5, 0x8A},        // MOV A,TL0
    {0xE5, 0x8D},        // MOV A,TH1
    {0x05, 0x8C},        // INC TH0
    {0xC5, 0x8B},        // XCH A,TL1
    {0xD2, 0x8C},        // SETB TR0
    {0xD2, 0x8E},        // SETB TR1
    {0xC2, 0x8D},        // CLR TF0
    {0xD2, 0xAF},        // SETB EA
    {0xD2, 0xA9},        // SETB ET0
    {0xD2, 0xAB},        // SETB ET1
    {0xD2, 0xA8},        // SETB EX0
    {0xB2, 0xB2},        // CPL P3.2
    {0xB2, 0xB3},        // CPL P3.3
    {0xD2, 0x99},        // SETB TI
    {0xC2, 0x99},        // CLR TI
    {0x10, 0x8D, 0x00},  // JBC TF0,$+3
    {0x32},              // RETI
    {0xA4},              // MUL AB (4 cycles)
    {0x80, 0xFE},        // SJMP $ (left by an interrupt or never)
    {0xD5, 0x30, 0xFD},  // DJNZ 30h,$
    {0x78, R},           // MOV R0,#r
    {0xE6},              // MOV A,@R0
    {0xF6},              // MOV @R0,A
    {0xC0, 0x8A},        // PUSH TL0
    {0xD0, 0x8C},        // POP TH0
    {0x75, 0x81, R},     // MOV SP,#r
    {0x12, 0x00, 0x40},  // LCALL 0040h
    {0xE5, 0xD0},        // MOV A,PSW: P must be up to date
    {0xC0, 0xD0},        // PUSH PSW
    {0x20, 0xD0, 0x00},  // JB P,$+3
    {0xA2, 0xD0},        // MOV C,P
    {0xC5, 0xD0},        // XCH A,PSW
    {0x75, 0xD0, R},     // MOV PSW,#r
    {0x24, R},           // ADD A,#r: a new parity
    {0x02, 0x00, 0x00},  // LJMP 0000h
    // The serial port: its modes with REN, a fast baud clock from timer 1,
    // SMOD, the buffer both ways, the flags and RXD driven by the firmware.
    {0x75, 0x98, 0x50},  // MOV SCON,#50h: mode 1, REN
    {0x75, 0x98, 0xD0},  // MOV SCON,#D0h: mode 3, REN
    {0x75, 0x98, 0x90},  // MOV SCON,#90h: mode 2, REN
    {0x75, 0x98, 0x10},  // MOV SCON,#10h: mode 0, REN
    {0x75, 0x89, 0x22},  // MOV TMOD,#22h: timer 1 in mode 2
    {0x75, 0x8D, 0xFE},  // MOV TH1,#FEh
    {0x75, 0x87, R},     // MOV PCON,#r
    {0x75, 0x99, R},     // MOV SBUF,#r
    {0xF5, 0x99},        // MOV SBUF,A
    {0xE5, 0x99},        // MOV A,SBUF
    {0xD2, 0x9C},        // SETB REN
    {0xC2, 0x98},        // CLR RI
    {0xD2, 0x9B},        // SETB TB8
    {0xB2, 0xB0},        // CPL P3.0
};

// All of program memory, so that a jump anywhere lands in more of the same.
// TMOD and TCON get values that mostly leave a timer running.
Bytes RandomProgram(std::mt19937& random) {
    Bytes program;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(steeringTemplates.size()) - 1);
    while (program.size() < 65536) {
        if (byte(random) < 100) {
            program.push_back(static_cast<std::uint8_t>(byte(random)));
            continue;
        }
        const auto& steering = steeringTemplates[static_cast<std::size_t>(pick(random))];
        for (int b : steering) program.push_back(static_cast<std::uint8_t>(b == R ? byte(random) : b));
        const bool timerControl = steering[0] == 0x75 && (steering[1] == 0x88 || steering[1] == 0x89);
        if (timerControl && byte(random) < 192) program.back() |= steering[1] == 0x88 ? 0x50 : 0x00;
        if (timerControl && steering[1] == 0x89 && byte(random) < 192) program.back() &= 0xBB;  // timers, not counters
        // Idle now and then (where the byte's unused bits 4 and 5 are 0), which
        // an interrupt ends; never power-down, which only a reset does.
        if (steering.size() == 3 && steering[0] == 0x75 && steering[1] == 0x87) {
            std::uint8_t& pcon = program.back();
            pcon &= static_cast<std::uint8_t>((pcon & 0x30) == 0 ? ~0x02 : ~0x03);
        }
    }
    program.resize(65536);
    return program;
}

// What an observer can see of the machine.
struct Observed {
    std::uint16_t pc;
    std::uint8_t iram[256];
    std::uint8_t inService;
    std::uint64_t steps;
    std::uint64_t cycles;
    std::uint16_t mulProduct;
    std::uint8_t bitByte;
    std::uint8_t bitMask;
    std::uint8_t lastPins;
    std::uint32_t xramHash;
    std::vector<SentByte> sent;
    std::size_t serialWaiting;
    std::uint64_t serialLost;

    static Observed Now() {
        Observed seen{};
        seen.pc = machine.pc;
        std::memcpy(seen.iram, machine.iram, sizeof seen.iram);
        seen.inService = machine.inService;
        seen.steps = machine.steps;
        seen.cycles = machine.cycles;
        seen.mulProduct = machine.mulProduct;
        seen.bitByte = machine.bitByte;
        seen.bitMask = machine.bitMask;
        seen.lastPins = machine.lastPins;
        for (std::uint8_t b : machine.xram) seen.xramHash = seen.xramHash * 31u + b;
        seen.sent = SerialSentSince(0).bytes;
        seen.serialWaiting = SerialInputWaiting();
        seen.serialLost = SerialFramesLost();
        return seen;
    }
};

void ExpectSame(const Observed& stepped, const Observed& run, std::uint64_t moment) {
    SCOPED_TRACE("at moment " + std::to_string(moment));
    EXPECT_EQ(stepped.pc, run.pc);
    EXPECT_EQ(stepped.steps, run.steps);
    EXPECT_EQ(stepped.cycles, run.cycles);
    EXPECT_EQ(stepped.inService, run.inService);
    EXPECT_EQ(stepped.mulProduct, run.mulProduct);
    EXPECT_EQ(stepped.bitByte, run.bitByte);
    EXPECT_EQ(stepped.bitMask, run.bitMask);
    EXPECT_EQ(stepped.lastPins, run.lastPins);
    EXPECT_EQ(stepped.xramHash, run.xramHash);
    ASSERT_EQ(stepped.sent.size(), run.sent.size());
    for (std::size_t k = 0; k < stepped.sent.size(); ++k) {
        EXPECT_EQ(stepped.sent[k].startCycle, run.sent[k].startCycle) << "byte " << k;
        EXPECT_EQ(stepped.sent[k].value, run.sent[k].value) << "byte " << k;
        EXPECT_EQ(stepped.sent[k].ninthBit, run.sent[k].ninthBit) << "byte " << k;
    }
    EXPECT_EQ(stepped.serialWaiting, run.serialWaiting);
    EXPECT_EQ(stepped.serialLost, run.serialLost);
    for (int a = 0; a < 256; ++a) EXPECT_EQ(stepped.iram[a], run.iram[a]) << "iram[0x" << std::hex << a << "]";
}

void Start(MachineModel model, const Bytes& program, std::uint32_t seed) {
    machine = MachineState{};
    InitMachine(model);
    std::copy(program.begin(), program.end(), machine.code);  // past the part's 2 KiB on purpose
    std::mt19937 random(seed);
    for (int a = 0; a < 0x80; ++a) machine.iram[a] = static_cast<std::uint8_t>(random());
}

// The moments at which both runs are compared, and the P3 pins the host
// drives after each.
struct Schedule {
    std::vector<std::uint64_t> moments;
    std::vector<std::uint8_t> pinsAfter;
};

Schedule RandomSchedule(std::mt19937& random, std::uint64_t length) {
    Schedule schedule;
    std::uniform_int_distribution<std::uint64_t> gap(1, 700);
    for (std::uint64_t moment = gap(random); moment < length; moment += gap(random)) {
        schedule.moments.push_back(moment);
        schedule.pinsAfter.push_back(static_cast<std::uint8_t>(random()));
    }
    return schedule;
}

// The host drives the INT pins (on the part from outside, as the bell
// button does; on the designed machine in the port byte); now and then a
// debugger also flips IE0 or IE1 in TCON, and a terminal queues bytes for RXD.
void DrivePins(std::uint8_t pins) {
    if (machine.model == MachineModel::Designed) {
        machine.iram[0xB0] = static_cast<std::uint8_t>((machine.iram[0xB0] & ~0x0C) | (pins & 0x0C));
    } else {
        DrivePin({3, 2}, (pins & 0x04) != 0 ? OutsideDrive::None : OutsideDrive::Low);
        DrivePin({3, 3}, (pins & 0x08) != 0 ? OutsideDrive::None : OutsideDrive::Low);
    }
    if ((pins & 0x30) == 0x30) machine.iram[0x88] ^= static_cast<std::uint8_t>(pins & 0x0A);
    if ((pins & 0xC0) == 0xC0) {
        const std::uint8_t typed[] = {pins, static_cast<std::uint8_t>(pins ^ 0x5A)};
        QueueSerialInput(typed, (pins & 1) != 0);
    }
}

class LazyRunMatchesSteps : public ::testing::TestWithParam<MachineModel> {};

TEST_P(LazyRunMatchesSteps, OnRandomPrograms) {
    long overflows = 0;
    long vectors = 0;
    long sent = 0;
    long received = 0;
    std::uint64_t idleCycles = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const Bytes program = RandomProgram(random);
        const Schedule schedule = RandomSchedule(random, 200000);

        std::vector<Observed> stepped;
        Start(GetParam(), program, seed);
        for (std::size_t k = 0; k < schedule.moments.size(); ++k) {
            while (MachineClock() < schedule.moments[k]) {
                const std::uint8_t flagsBefore = machine.iram[0x88] & 0xA0;
                const std::uint8_t levelsBefore = machine.inService;
                const std::uint8_t bufferBefore = machine.iram[0x99];
                StepMachine();
                overflows += ((machine.iram[0x88] & 0xA0) & ~flagsBefore) != 0;
                vectors += machine.inService > levelsBefore;
                received += machine.iram[0x99] != bufferBefore;
            }
            // A run to a moment already passed runs nothing but sees the port
            // start a byte the host queued: the same as the next step would.
            RunMachineTo(MachineClock());
            stepped.push_back(Observed::Now());
            DrivePins(schedule.pinsAfter[k]);
        }
        sent += static_cast<long>(stepped.back().sent.size());
        idleCycles += TimeInEachState().idle;

        Start(GetParam(), program, seed);
        for (std::size_t k = 0; k < schedule.moments.size(); ++k) {
            RunMachineTo(schedule.moments[k]);
            ExpectSame(stepped[k], Observed::Now(), schedule.moments[k]);
            if (HasFailure()) return;
            DrivePins(schedule.pinsAfter[k]);
        }
    }
    // The programs must have put the timers and the interrupts to work.
    EXPECT_GT(overflows, 300);
    if (GetParam() == MachineModel::At89c2051) {
        EXPECT_GT(vectors, 300);
        // ... and the serial port: bytes sent, and received into SBUF.
        EXPECT_GT(sent, 1000) << sent;
        EXPECT_GT(received, 200) << received;
        // ... and idle, left by the interrupts.
        EXPECT_GT(idleCycles, 100000u) << idleCycles;
    }
}

// The run loop's form: many moments in one call, P1 stored at each.
TEST_P(LazyRunMatchesSteps, WhenSampling) {
    for (std::uint32_t seed = 100; seed < 110; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const Bytes program = RandomProgram(random);
        std::vector<std::uint64_t> moments;
        for (std::uint64_t k = 1; k <= 2000; ++k) moments.push_back(k * 23);

        std::vector<std::uint8_t> steppedPort1;
        Start(GetParam(), program, seed);
        for (std::uint64_t moment : moments) {
            while (MachineClock() < moment) StepMachine();
            steppedPort1.push_back(machine.iram[0x90]);
        }
        const Observed stepped = Observed::Now();

        Start(GetParam(), program, seed);
        std::vector<std::uint8_t> port1(moments.size());
        RunMachineSampling(moments, port1);
        EXPECT_EQ(port1, steppedPort1);
        ExpectSame(stepped, Observed::Now(), moments.back());
    }
}

// Counting: the run at full speed counts what single steps count, and the
// time counted is all the time the machine ran instructions (the part's
// vectoring in its handlers').
TEST_P(LazyRunMatchesSteps, CountingTheInstructions) {
    for (std::uint32_t seed = 200; seed < 210; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const Bytes program = RandomProgram(random);
        constexpr std::uint64_t moment = 100000;

        Start(GetParam(), program, seed);
        StartCounting();
        while (MachineClock() < moment) StepMachine();
        const auto stepped = std::make_unique<InstructionCounts>(Counts());
        const std::uint64_t steps = machine.steps;

        Start(GetParam(), program, seed);
        StartCounting();
        RunMachineTo(moment);
        StopCounting();
        ASSERT_EQ(machine.steps, steps);
        EXPECT_EQ(Counts().starts, stepped->starts);
        EXPECT_EQ(Counts().cycles, stepped->cycles);
        std::uint64_t counted = 0;
        for (unsigned address = 0; address < 65536; ++address)
            counted += CountedTimeAt(static_cast<std::uint16_t>(address));
        const std::uint64_t asleep = machine.idleCycles + machine.powerDownCycles;
        EXPECT_EQ(counted, GetParam() == MachineModel::Designed ? steps : machine.cycles - asleep);
    }
}

// Off, nothing is counted.
TEST(InstructionCounts, OffCountsNothing) {
    InitMachine(MachineModel::At89c2051);
    StartCounting();
    StopCounting();
    const std::uint8_t loop[] = {0x00, 0x80, 0xFD};  // NOP; SJMP back
    LoadCodeBytes(loop);
    RunMachineTo(1000);
    StepMachine();
    EXPECT_EQ(Counts().starts[0], 0u);
    EXPECT_EQ(Counts().cycles[1], 0u);
}

// Shared counting: a user joining later keeps what the first has counted,
// and counting runs on till the last has left.
TEST(InstructionCounts, AJoiningUserKeepsTheCountsAndTheLastToLeaveStops) {
    InitMachine(MachineModel::At89c2051);
    const std::uint8_t loop[] = {0x00, 0x80, 0xFD};  // NOP; SJMP back
    LoadCodeBytes(loop);
    JoinCounting();
    RunMachineTo(1000);
    const std::uint64_t before = Counts().starts[0];
    ASSERT_GT(before, 0u);
    JoinCounting();
    EXPECT_EQ(Counts().starts[0], before);
    LeaveCounting();
    EXPECT_TRUE(Counting());
    RunMachineTo(2000);
    EXPECT_GT(Counts().starts[0], before);
    LeaveCounting();
    EXPECT_FALSE(Counting());
    LeaveCounting();  // one too many leaves nothing wrong
    JoinCounting();
    EXPECT_EQ(Counts().starts[0], 0u);  // afresh for the first user again
    LeaveCounting();
    EXPECT_FALSE(Counting());
}

INSTANTIATE_TEST_SUITE_P(Models, LazyRunMatchesSteps,
                         ::testing::Values(MachineModel::Designed, MachineModel::At89c2051), [](const auto& model) {
                             return model.param == MachineModel::Designed ? "Designed" : "At89c2051";
                         });

}  // namespace

}  // namespace vardek
