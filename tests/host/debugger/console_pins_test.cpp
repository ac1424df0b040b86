// The console's pin, analog and pins on the AT89C2051: outside drives the
// firmware counts and reads, analog levels on the comparator's inputs, the
// table of pins, the pins' changes to a Value Change Dump, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/machine_state.h"
#include "core/pin_record.h"
#include "host/debugger/console_commands.h"
#include "tests/host/debugger/debugger_fixture.h"
#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

using Lines = std::vector<std::string>;

// Timer 0 counts T0's falling edges, then the firmware waits.
//   0000 75 89 05     mov  TMOD,#0x05
//   0003 D2 8C        setb TR0
//   0005 80 FE        sjmp $
const std::vector<std::uint8_t> counterImage = {0x75, 0x89, 0x05, 0xD2, 0x8C, 0x80, 0xFE};

class ConsolePinsTest : public ::testing::Test {
protected:
    void SetUp() override { debugger.Load({counterImage, ""}, std::nullopt); }
    std::vector<std::string> Run(std::string_view line) { return interpreter.Execute(line).lines; }
    BareMachine target{MachineModel::At89c2051};
    Debugger debugger{target};
    CommandInterpreter interpreter{debugger};
};

TEST_F(ConsolePinsTest, OutsideEdgesOnT0AreCounted) {
    Run("step 2");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Run("pin t0 0"), Lines{"P3.4 (T0) driven 0, reads 0"});
        Run("step");
        EXPECT_EQ(Run("pin P3.4 free"), Lines{"P3.4 (T0) let go, reads 1"});
        Run("step");
    }
    EXPECT_EQ(machine.iram[sfr::TL0], 3);
}

TEST_F(ConsolePinsTest, PinsShowsLatchDriveLevelAndFloating) {
    Run("pin p1.7 0");
    EXPECT_EQ(Run("analog ain1 2.5"), Lines{"P1.1 (AIN1) at 2.50 V, reads 1"});
    const Lines table = Run("pins");
    ASSERT_EQ(table.size(), 17u);
    EXPECT_EQ(table[0], "pin   function  latch  drive   level  floating");
    EXPECT_EQ(table[1], "P1.0  AIN0      1      none    1      yes");
    EXPECT_EQ(table[2], "P1.1  AIN1      1      2.50 V  1      no");
    EXPECT_EQ(table[8], "P1.7            1      0       0      no");
    EXPECT_EQ(table[13], "P3.4  T0        1      none    1      no");
    Run("step");
    EXPECT_EQ(Run("pins").back(), "P3.6  the comparator's output, AIN0 > AIN1: 1") << "AIN0 floats at 5 V";
}

// The dump's times count from vcd start, a machine cycle 1,000 ns at 12 MHz;
// T0 is P3.4, the dump's thirteenth wire ("M"). The file is there only once
// vcd stop has completed it.
TEST_F(ConsolePinsTest, VcdWritesThePinsChangesFromStartToStop) {
    TemporaryFolder folder;
    const std::filesystem::path dump = folder.path() / "pins.vcd";
    EXPECT_EQ(Run("vcd stop"), Lines{"error: No VCD file is being written: vcd start FILE begins one."});
    Run("step 2");
    EXPECT_EQ(Run("vcd start " + dump.string()),
              Lines{"Recording the pins to '" + dump.string() + "' until vcd stop."});
    EXPECT_EQ(Run("vcd start " + dump.string()),
              Lines{"error: A VCD file is being written already: vcd stop ends it first."});
    Run("step");  // sjmp $: two machine cycles
    Run("pin t0 0");
    EXPECT_FALSE(std::filesystem::exists(dump));
    EXPECT_EQ(Run("vcd stop"), Lines{"The pins' changes are written."});
    const std::string text = ReadFileBytes(dump);
    EXPECT_NE(text.find("$timescale 1 ns $end\n"), std::string::npos);
    EXPECT_NE(text.find("$var wire 1 M p3_4 $end\n"), std::string::npos);
    EXPECT_NE(text.find("#0\n$dumpvars\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 9), "#2000\n0M\n");

    const Lines refused = Run("vcd start " + (folder.path() / "no folder" / "pins.vcd").string());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("error: Cannot write the VCD file", 0), 0u) << refused[0];
    EXPECT_EQ(Run("vcd stop"), Lines{"error: No VCD file is being written: vcd start FILE begins one."});
}

// Started while the pin record runs for another of its users, the dump
// still counts from vcd start, and vcd stop leaves the record running.
TEST_F(ConsolePinsTest, VcdJoinsARunningPinRecordAndLeavesItRunning) {
    TemporaryFolder folder;
    const std::filesystem::path dump = folder.path() / "pins.vcd";
    StartPinRecord();
    Run("step 2");
    Run("pin t0 0");  // before the dump: only its levels at the start are in it
    Run("step");
    Run("pin t0 free");
    Run("vcd start " + dump.string());
    Run("step");
    Run("pin t0 0");
    Run("vcd stop");
    EXPECT_TRUE(PinRecordOn());
    StopPinRecord();
    const std::string text = ReadFileBytes(dump);
    const std::size_t dumpStart = text.find("#0\n$dumpvars\n");
    ASSERT_NE(dumpStart, std::string::npos) << text;
    EXPECT_NE(text.find("1M\n", dumpStart), std::string::npos) << text;
    EXPECT_EQ(text.find('#'), dumpStart) << text;
    EXPECT_EQ(text.substr(text.find('#', dumpStart + 1)), "#2000\n0M\n") << text;
}

// What the console writes to a port is its latch: the pins read it after a
// drive comes and goes.
TEST_F(ConsolePinsTest, SetWritesAPortsLatch) {
    Run("set sfr 0x90 0x7e");
    Run("pin p1.7 1");
    Run("pin p1.7 free");
    EXPECT_EQ(machine.iram[sfr::P1], 0x7E);
    Run("set sfr 0xb0 0xef");
    EXPECT_EQ(Run("pin t0 free"), Lines{"P3.4 (T0) let go, reads 0"});
}

TEST_F(ConsolePinsTest, BadArgumentsAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"pin p3.6 0",
         "error: 'p3.6' is not a pin of the AT89C2051; the pins are p1.0-p1.7, p3.0-p3.5 and p3.7 (or rxd, txd, int0, "
         "int1, t0, t1, ain0, ain1)."},
        {"pin t1 low", "error: 'low' is not a drive; a pin is driven 0, 1 or free."},
        {"analog p1.2 1", "error: Only p1.0 (AIN0) and p1.1 (AIN1) take an analog level, not P1.2."},
        {"analog p1.0 5.01", "error: The level 5.01 V is out of range: it goes from 0.00 to 5.00 V."},
        {"analog p1.0 -0.01", "error: The level -0.01 V is out of range: it goes from 0.00 to 5.00 V."},
        {"analog p1.0 nan",
         "error: 'nan' is not a voltage; an analog level is a number of volts from 0.00 to 5.00."},
    };
    for (const auto& [line, error] : cases) EXPECT_EQ(Run(line), Lines{error}) << line;
}

TEST(ConsolePinsDesignedTest, TheDesignedMachineRefusesThePins) {
    BareMachine target{MachineModel::Designed};
    Debugger debugger{target};
    CommandInterpreter interpreter{debugger};
    debugger.Load({counterImage, ""}, std::nullopt);
    const std::string refusal =
        "error: Only the AT89C2051's pins are driven from outside; the designed machine has its button alone (run "
        "with --model at89c2051).";
    for (const char* line : {"pin t0 0", "analog p1.0 1", "pins"}) EXPECT_EQ(interpreter.Execute(line).lines, Lines{refusal});
}

}  // namespace

}  // namespace vardek
