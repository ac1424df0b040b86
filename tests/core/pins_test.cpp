// The AT89C2051's pins driven from outside: the quasi-bidirectional rule
// (the level read is the latch AND the drive; read-modify-write
// instructions read the latch), the floating P1.0/P1.1 and the comparator
// on P3.6, T0/T1 counting falling edges, INT1 from outside, and the pins'
// names. Each instruction case runs both single-stepped and at full speed.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/pins.h"
#include "core/run_machine.h"

namespace vardek {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t P1 = 0x90, P3 = 0xB0, TCON = 0x88, TMOD = 0x89, TL0 = 0x8A, TL1 = 0x8B, ACC = 0xE0,
                       PSW = 0xD0, IE = 0xA8, SP = 0x81;
constexpr PortPin p1_0{1, 0}, p1_1{1, 1}, p1_5{1, 5}, p1_7{1, 7}, p3_3{3, 3}, p3_4{3, 4}, p3_5{3, 5};

class Pins : public ::testing::Test {
protected:
    void SetUp() override { Reset(MachineModel::At89c2051); }

    static void Reset(MachineModel model) {
        machine = MachineState{};
        InitMachine(model);
    }

    // Places `bytes` at 0x0100 and points pc at them.
    static void Program(const Bytes& bytes) {
        std::uint16_t at = 0x0100;
        for (std::uint8_t b : bytes) machine.code[at++] = b;
        machine.pc = 0x0100;
    }

    static std::uint8_t& Sfr(std::uint8_t address) { return machine.iram[address]; }

    static PinView View(PortPin pin) {
        for (const PinView& view : ViewPins())
            if (view.pin == pin) return view;
        ADD_FAILURE() << "no pin " << PinName(pin);
        return {};
    }

    // The latch of a port, as the pins' view shows it.
    static std::uint8_t Latch(std::uint8_t port) {
        std::uint8_t latch = 0;
        for (const PinView& view : ViewPins())
            if (view.pin.port == port && view.latch) latch |= static_cast<std::uint8_t>(1u << view.pin.bit);
        if (port == 3) latch |= 0x40;  // P3.6 has no pin to show
        return latch;
    }

    // One instruction, stepped or run at full speed to its end.
    static void RunOne(bool stepped) {
        if (stepped) {
            StepMachine();
        } else {
            const std::uint64_t steps = machine.steps;
            while (machine.steps == steps) RunMachineTo(MachineClock() + 1);
        }
    }
};

// P1.5 is held low from outside with a 1 in its latch (P1 = 0xFF); A = 0xFF
// and C = 1 before each instruction. A read-modify-write instruction starts
// from the latch (0xFF), the others from the pins (0xDF).
struct LatchCase {
    const char* name;
    Bytes bytes;
    std::uint8_t latchAfter;
    std::optional<std::uint8_t> accAfter;
};

const LatchCase latchCases[] = {
    {"MovAReadsThePins", {0xE5, 0x90}, 0xFF, 0xDF},
    {"AnlAReadsThePins", {0x55, 0x90}, 0xFF, 0xDF},
    {"AnlKeepsTheLatch", {0x53, 0x90, 0xFF}, 0xFF, std::nullopt},
    {"OrlKeepsTheLatch", {0x43, 0x90, 0x00}, 0xFF, std::nullopt},
    {"XrlKeepsTheLatch", {0x63, 0x90, 0x00}, 0xFF, std::nullopt},
    {"CplTogglesTheLatchBit", {0xB2, 0x95}, 0xDF, std::nullopt},
    {"ClrClearsOneLatchBit", {0xC2, 0x90}, 0xFE, std::nullopt},
    {"SetbKeepsTheOtherLatchBits", {0xD2, 0x90}, 0xFF, std::nullopt},
    {"MovBitCKeepsTheOtherLatchBits", {0x92, 0x91}, 0xFF, std::nullopt},
    {"JbcTestsAndClearsTheLatch", {0x10, 0x95, 0x00}, 0xDF, std::nullopt},
    {"IncCountsFromTheLatch", {0x05, 0x90}, 0x00, std::nullopt},
    {"DecCountsFromTheLatch", {0x15, 0x90}, 0xFE, std::nullopt},
    {"DjnzCountsFromTheLatch", {0xD5, 0x90, 0x00}, 0xFE, std::nullopt},
    {"XchReadsThePins", {0xC5, 0x90}, 0xFF, 0xDF},
    {"MovPortToItselfLatchesThePins", {0x85, 0x90, 0x90}, 0xDF, std::nullopt},
    {"MovWritesTheLatch", {0x75, 0x90, 0x0F}, 0x0F, std::nullopt},
};

TEST_F(Pins, ReadModifyWriteReadsTheLatchOthersThePins) {
    for (bool stepped : {true, false}) {
        for (const LatchCase& c : latchCases) {
            SCOPED_TRACE(std::string(c.name) + (stepped ? ", stepped" : ", at full speed"));
            Reset(MachineModel::At89c2051);
            Program(c.bytes);
            Sfr(ACC) = 0xFF;
            Sfr(PSW) = 0x80;
            DrivePin(p1_5, OutsideDrive::Low);
            ASSERT_EQ(Sfr(P1), 0xDF);
            RunOne(stepped);
            EXPECT_EQ(Latch(1), c.latchAfter);
            EXPECT_EQ(Sfr(P1), c.latchAfter & 0xDF) << "the pin stays low";
            if (c.accAfter) {
                EXPECT_EQ(Sfr(ACC), *c.accAfter);
            }
        }
    }
}

// Bit reads see the pin: JB falls through, MOV C takes the 0.
TEST_F(Pins, BitTestsReadThePin) {
    Program({0xA2, 0x95, 0x20, 0x95, 0x10});  // MOV C,P1.5; JB P1.5,+16
    Sfr(PSW) = 0x80;
    DrivePin(p1_5, OutsideDrive::Low);
    StepMachine();
    EXPECT_EQ(Sfr(PSW) & 0x80, 0);
    StepMachine();
    EXPECT_EQ(machine.pc, 0x0105);
}

// latch, drive -> level: the drive can only pull a latched 1 down.
TEST_F(Pins, LevelIsTheLatchAndTheDrive) {
    struct Row {
        bool latch;
        OutsideDrive drive;
        bool level;
    };
    const Row rows[] = {{true, OutsideDrive::None, true}, {true, OutsideDrive::Low, false},
                        {true, OutsideDrive::High, true}, {false, OutsideDrive::None, false},
                        {false, OutsideDrive::Low, false}, {false, OutsideDrive::High, false}};
    for (const Row& row : rows) {
        Reset(MachineModel::At89c2051);
        Program({0x75, 0x90, static_cast<std::uint8_t>(row.latch ? 0xFF : 0x7F)});  // MOV P1,#...
        StepMachine();
        DrivePin(p1_7, row.drive);
        const PinView view = View(p1_7);
        EXPECT_EQ(view.latch, row.latch);
        EXPECT_EQ(view.drive, row.drive);
        EXPECT_EQ(view.level, row.level);
        EXPECT_EQ((Sfr(P1) & 0x80) != 0, row.level);
        EXPECT_FALSE(view.floating);
    }
}

// The bell button on the part is an outside Low: the firmware writing its
// latch does not cancel a press.
TEST_F(Pins, FirmwareWritingItsLatchDoesNotCancelAPress) {
    Program({0x75, 0x90, 0xFF, 0xD2, 0x97});  // MOV P1,#FFh; SETB P1.7
    DrivePin(p1_7, OutsideDrive::Low);
    RunMachineTo(MachineClock() + 3);
    EXPECT_EQ(Sfr(P1), 0x7F);
    DrivePin(p1_7, OutsideDrive::None);
    EXPECT_EQ(Sfr(P1), 0xFF);
}

// P1.0/P1.1 have no pull-up: latched 1 and undriven they float, read as 1.
TEST_F(Pins, AnalogPinsFloatAndReadAnalogLevels) {
    EXPECT_TRUE(View(p1_0).floating);
    EXPECT_TRUE(View(p1_0).level);
    EXPECT_FALSE(View(p1_5).floating) << "the other pins have a pull-up";

    SetAnalogInput(0, 1.2);
    EXPECT_FALSE(View(p1_0).floating);
    EXPECT_EQ(View(p1_0).volts, std::optional<double>(1.2));
    EXPECT_FALSE(View(p1_0).level) << "below an input high";
    SetAnalogInput(0, 2.75);
    EXPECT_TRUE(View(p1_0).level);

    DrivePin(p1_0, OutsideDrive::Low);  // replaces the analog level
    EXPECT_EQ(AnalogInput(0), std::nullopt);
    EXPECT_FALSE(View(p1_0).level);
    SetAnalogInput(0, 4.0);  // and the other way round
    EXPECT_EQ(PinDrive(p1_0), OutsideDrive::None);

    SetAnalogInput(0, 5.01);
    SetAnalogInput(0, -0.1);
    SetAnalogInput(2, 1.0);
    EXPECT_EQ(AnalogInput(0), std::optional<double>(4.0)) << "out of range changes nothing";

    SetAnalogInput(0, std::nullopt);
    Program({0x75, 0x90, 0xFE});  // MOV P1,#FEh: P1.0 pulled low by its latch
    StepMachine();
    EXPECT_FALSE(View(p1_0).floating);
    EXPECT_FALSE(View(p1_0).level);
}

// P3.6 reads AIN0 > AIN1 one machine cycle after the inputs change: the
// first MOV A,P3 after the change still sees the old output.
TEST_F(Pins, ComparatorFollowsItsInputsAfterItsResponseTime) {
    EXPECT_TRUE(ComparatorOutput()) << "both inputs floating: equal";
    Program({0xE5, 0xB0, 0xF5, 0x30, 0xE5, 0xB0});  // MOV A,P3; MOV 30h,A; MOV A,P3
    SetAnalogInput(0, 2.0);
    SetAnalogInput(1, 2.5);
    StepMachine();
    EXPECT_EQ(machine.iram[ACC] & 0x40, 0x40) << "not yet";
    StepMachine();
    StepMachine();
    EXPECT_EQ(machine.iram[ACC] & 0x40, 0x00);
    EXPECT_FALSE(ComparatorOutput());

    SetAnalogInput(0, 3.0);
    RunMachineTo(MachineClock() + 2);
    EXPECT_TRUE(ComparatorOutput());
    EXPECT_EQ(Sfr(P3) & 0x40, 0x40);
}

// The firmware's own latch pulls an input to 0 V: P1.0 latched 0 puts AIN0
// below a floating AIN1.
TEST_F(Pins, ComparatorSeesTheLatchesOfItsInputs) {
    for (bool stepped : {true, false}) {
        SCOPED_TRACE(stepped ? "stepped" : "at full speed");
        Reset(MachineModel::At89c2051);
        Program({0x75, 0x90, 0xFE, 0x00, 0x00});  // MOV P1,#FEh; NOP; NOP
        RunOne(stepped);
        RunOne(stepped);
        EXPECT_FALSE(ComparatorOutput());
        EXPECT_EQ(Sfr(P3), 0xBF);
    }
}

// Counter mode: T0 counts the 1-to-0 transitions the firmware's own CPL
// P3.4 makes, one every two toggles, stepped or at full speed alike.
TEST_F(Pins, CounterCountsTheFirmwaresOwnEdges) {
    for (bool stepped : {true, false}) {
        SCOPED_TRACE(stepped ? "stepped" : "at full speed");
        Reset(MachineModel::At89c2051);
        Bytes program;
        for (int k = 0; k < 40; ++k) program.insert(program.end(), {0xB2, 0xB4});  // CPL P3.4
        program.insert(program.end(), {0x80, 0xFE});                               // SJMP $
        Program(program);
        Sfr(TMOD) = 0x05;  // timer 0: counter, 16 bits
        Sfr(TCON) = 0x10;
        if (stepped) {
            for (int k = 0; k < 40; ++k) StepMachine();
        } else {
            RunMachineTo(200);
        }
        EXPECT_EQ(Sfr(TL0), 20);
    }
}

// Timer 1 counts outside edges on T1, one a machine cycle at most: a drive
// low for one cycle and let go the next is counted each time (fosc/24), a
// pulse within one cycle is never seen. An overflow raises TF1.
TEST_F(Pins, CounterCountsOutsideEdgesSampledOnceAMachineCycle) {
    Program({});       // NOPs: one machine cycle each
    Sfr(TMOD) = 0x60;  // timer 1: counter, mode 2
    Sfr(TL1) = 0xF0;
    machine.iram[0x8D] = 0xF0;  // TH1
    Sfr(TCON) = 0x40;
    for (int k = 0; k < 10; ++k) {
        DrivePin(p3_5, OutsideDrive::Low);
        RunMachineTo(MachineClock() + 1);
        DrivePin(p3_5, OutsideDrive::None);
        RunMachineTo(MachineClock() + 1);
    }
    EXPECT_EQ(Sfr(TL1), 0xFA);
    for (int k = 0; k < 5; ++k) {
        DrivePin(p3_5, OutsideDrive::Low);
        DrivePin(p3_5, OutsideDrive::None);
        RunMachineTo(MachineClock() + 3);
    }
    EXPECT_EQ(Sfr(TL1), 0xFA);
    for (int k = 0; k < 6; ++k) {
        DrivePin(p3_5, OutsideDrive::Low);
        RunMachineTo(MachineClock() + 2);
        DrivePin(p3_5, OutsideDrive::None);
        RunMachineTo(MachineClock() + 2);
    }
    EXPECT_EQ(Sfr(TL1), 0xF0) << "reloaded from TH1";
    EXPECT_NE(Sfr(TCON) & 0x80, 0) << "TF1";
}

// INT1 driven from outside: an edge in edge mode vectors to 0x0013, and in
// level mode IE1 follows the pin however the firmware sets its latch.
TEST_F(Pins, Int1FromOutside) {
    Program({0x80, 0xFE});  // SJMP $
    machine.code[0x0013] = 0x32;  // RETI
    Sfr(SP) = 0x30;
    Sfr(IE) = 0x84;   // EA, EX1
    Sfr(TCON) = 0x04;  // IT1: edge
    RunMachineTo(MachineClock() + 4);
    DrivePin(p3_3, OutsideDrive::Low);
    RunMachineTo(MachineClock() + 4);
    EXPECT_EQ(machine.iram[0x31], 0x00) << "the return address pushed";
    EXPECT_EQ(machine.iram[0x32], 0x01);

    Reset(MachineModel::At89c2051);
    Program({0xD2, 0xB3, 0x80, 0xFE});  // SETB P3.3; SJMP $
    DrivePin(p3_3, OutsideDrive::Low);
    RunMachineTo(10);
    EXPECT_NE(Sfr(TCON) & 0x08, 0) << "IE1 follows the low pin";
    DrivePin(p3_3, OutsideDrive::None);
    RunMachineTo(20);
    EXPECT_EQ(Sfr(TCON) & 0x08, 0);
}

// The drives are the board's: a reset of the part keeps them, a switch to
// the designed machine drops them.
TEST_F(Pins, AResetKeepsTheOutsideDrives) {
    DrivePin(p3_4, OutsideDrive::Low);
    SetAnalogInput(1, 1.0);
    Program({0x75, 0xB0, 0x00});  // MOV P3,#00h
    StepMachine();
    InitMachine(MachineModel::At89c2051);
    EXPECT_EQ(PinDrive(p3_4), OutsideDrive::Low);
    EXPECT_EQ(AnalogInput(1), std::optional<double>(1.0));
    EXPECT_EQ(Latch(3), 0xFF);
    EXPECT_EQ(Sfr(P3), 0xEF);
    InitMachine(MachineModel::Designed);
    InitMachine(MachineModel::At89c2051);
    EXPECT_EQ(PinDrive(p3_4), OutsideDrive::None);
    EXPECT_EQ(Sfr(P3), 0xFF);
}

// The designed machine has no outside drive: its button writes the port byte.
TEST_F(Pins, DesignedMachineIgnoresEveryDrive) {
    Reset(MachineModel::Designed);
    DrivePin(p1_7, OutsideDrive::Low);
    SetAnalogInput(0, 1.0);
    EXPECT_EQ(Sfr(P1), 0xFF);
    EXPECT_EQ(PinDrive(p1_7), OutsideDrive::None);
    EXPECT_EQ(AnalogInput(0), std::nullopt);
    EXPECT_FALSE(View(p1_0).floating);
    EXPECT_EQ(ViewPins().size(), 15u);
}

TEST(PinNames, NamesAndAlternateFunctions) {
    struct Row {
        const char* name;
        std::optional<PortPin> pin;
    };
    const Row rows[] = {
        {"p1.0", PortPin{1, 0}}, {"P1.7", PortPin{1, 7}}, {"p3.7", PortPin{3, 7}}, {"RXD", PortPin{3, 0}},
        {"txd", PortPin{3, 1}},  {"int0", PortPin{3, 2}}, {"Int1", PortPin{3, 3}}, {"t0", PortPin{3, 4}},
        {"T1", PortPin{3, 5}},   {"ain0", PortPin{1, 0}}, {"AIN1", PortPin{1, 1}}, {"p3.6", std::nullopt},
        {"p1.8", std::nullopt},  {"p2.0", std::nullopt},  {"", std::nullopt},      {"p1.0 ", std::nullopt},
        {"t2", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(PinNamed(row.name), row.pin) << '"' << row.name << '"';

    std::string names;
    for (const PinView& view : ViewPins()) names += PinName(view.pin) + ":" + PinFunction(view.pin) + " ";
    EXPECT_EQ(names,
              "P1.0:AIN0 P1.1:AIN1 P1.2: P1.3: P1.4: P1.5: P1.6: P1.7: P3.0:RXD P3.1:TXD P3.2:INT0 P3.3:INT1 "
              "P3.4:T0 P3.5:T1 P3.7: ");
}

}  // namespace

}  // namespace vardek
