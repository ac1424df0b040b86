// The debugger on a sleeping AT89C2051: regs shows the state, a step or a
// run in idle goes to the wake-up and stops where the handler starts, a run
// that falls asleep runs on through the wake-ups, and where nothing inside
// the chip can end the sleep every request stops at once and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/power.h"
#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "tests/host/debugger/debugger_fixture.h"

namespace vardek {

namespace {

// Timer 0 from 0xFFF0 with its interrupt on, then idle in a loop; the
// handler toggles P1.2.
//   0000 02 00 30     ljmp main
//   000B B2 92        cpl  P1.2
//   000D 32           reti
//   0030 75 89 01     main: mov TMOD,#0x01
//   0033 75 8C FF     mov  TH0,#0xFF
//   0036 75 8A F0     mov  TL0,#0xF0
//   0039 75 A8 82     mov  IE,#0x82
//   003C D2 8C        setb TR0
//   003E 43 87 01     sleep: orl PCON,#0x01
//   0041 80 FB        sjmp sleep
// SETB TR0 runs in cycle 10, which counts: the 16th count raises TF0 by
// cycle 26, the idle cycle after polls it and the vector takes two: the
// handler starts at 29.
std::vector<std::uint8_t> IdleImage(std::uint8_t interrupts = 0x82, std::uint8_t pconBits = 0x01) {
    std::vector<std::uint8_t> image(0x43, 0x00);
    const std::vector<std::uint8_t> vector = {0x02, 0x00, 0x30};
    const std::vector<std::uint8_t> handler = {0xB2, 0x92, 0x32};
    const std::vector<std::uint8_t> main = {0x75, 0x89, 0x01, 0x75, 0x8C, 0xFF, 0x75, 0x8A, 0xF0, 0x75, 0xA8,
                                            interrupts, 0xD2, 0x8C, 0x43, 0x87, pconBits, 0x80, 0xFB};
    std::copy(vector.begin(), vector.end(), image.begin());
    std::copy(handler.begin(), handler.end(), image.begin() + 0x0B);
    std::copy(main.begin(), main.end(), image.begin() + 0x30);
    return image;
}
constexpr std::uint16_t handler = 0x000B, sleepLoop = 0x0041;
constexpr std::uint64_t handlerStart = 29;
constexpr int stepsToSleep = 7;  // LJMP to the ORL that sets IDL

class SleepControlTest : public ::testing::Test {
protected:
    void LoadImage(const std::vector<std::uint8_t>& image) { debugger.Load({image, ""}, std::nullopt); }
    std::vector<std::string> Run(std::string_view line) { return interpreter.Execute(line).lines; }
    std::string State() {
        for (const std::string& line : Run("regs"))
            if (line.starts_with("state ")) return line;
        return "no state";
    }
    BareMachine target{MachineModel::At89c2051};
    Debugger debugger{target};
    CommandInterpreter interpreter{debugger};
};

TEST_F(SleepControlTest, AStepInIdleStopsWhereTheHandlerStarts) {
    LoadImage(IdleImage());
    EXPECT_EQ(State(), "state running");
    debugger.Step(stepsToSleep);
    EXPECT_EQ(State(), "state idle");
    EXPECT_EQ(Run("step"), std::vector<std::string>{"woke from idle: interrupt at 0x000b, 0 steps, pc 0x000b"});
    EXPECT_EQ(State(), "state running");
    EXPECT_EQ(debugger.CyclesSinceReset(), handlerStart);

    // A run that falls asleep again runs on through the wake-up: CPL, RETI,
    // SJMP, ORL, then 65,536 cycles of idle to the next overflow, and CPL.
    const StopEvent event = debugger.Run(5);
    EXPECT_EQ(event.reason, StopReason::StepLimit);
    EXPECT_EQ(event.pc, handler + 2);
    EXPECT_GT(*debugger.CyclesSinceReset(), handlerStart + 65536);
    EXPECT_EQ(debugger.StepsSinceReset(), std::uint64_t{stepsToSleep} + 5);
}

TEST_F(SleepControlTest, ABreakpointOnTheHandlerStopsARunThatWakesThere) {
    LoadImage(IdleImage());
    debugger.AddCodeBreakpoint(handler);
    const StopEvent event = debugger.Run(100);
    EXPECT_EQ(event.reason, StopReason::Breakpoint);
    EXPECT_EQ(event.pc, handler);
    EXPECT_EQ(event.steps, std::uint64_t{stepsToSleep});
    EXPECT_EQ(debugger.CyclesSinceReset(), handlerStart);
}

TEST_F(SleepControlTest, ARunInIdleStopsWhereTheHandlerStarts) {
    LoadImage(IdleImage());
    debugger.Step(stepsToSleep);
    EXPECT_EQ(Run("run"), std::vector<std::string>{"woke from idle: interrupt at 0x000b, 0 steps, pc 0x000b"});
    EXPECT_EQ(debugger.CyclesSinceReset(), handlerStart);
    Run("step 2");  // CPL, RETI
    EXPECT_EQ(machine.pc, sleepLoop) << "back after the instruction that set IDL";
}

// Each request ends at once, the clock no further than the last event that
// could come (an overflow whose interrupt is off); a run to a moment (the
// window's slices) lets the time pass.
struct NeverCase {
    const char* name;
    std::uint8_t interrupts, pconBits;
    const char* state;
    const char* stop;
};

class SleepWithoutWakeUp : public SleepControlTest, public ::testing::WithParamInterface<NeverCase> {};

TEST_P(SleepWithoutWakeUp, SaysSoInsteadOfRunning) {
    const NeverCase& c = GetParam();
    LoadImage(IdleImage(c.interrupts, c.pconBits));
    debugger.Step(stepsToSleep);
    EXPECT_EQ(State(), c.state);
    const std::string stop = std::string(c.stop) + ", 0 steps, pc 0x0041";
    EXPECT_EQ(Run("step"), std::vector<std::string>{stop});
    const std::uint64_t cycles = machine.cycles;
    EXPECT_LE(cycles, 26u) << "TF0 raised, no further";
    for (const char* command : {"step", "run", "next", "finish"}) {
        EXPECT_EQ(Run(command), std::vector<std::string>{stop}) << command;
    }
    EXPECT_EQ(machine.cycles, cycles);

    const StopEvent event = debugger.RunUntil(cycles + 1'000'000);
    EXPECT_EQ(event.reason, StopReason::StepLimit);
    EXPECT_EQ(machine.cycles, cycles + 1'000'000);
    EXPECT_EQ(State(), c.state);
}

INSTANTIATE_TEST_SUITE_P(
    States, SleepWithoutWakeUp,
    ::testing::Values(NeverCase{"PowerDown", 0x82, 0x02, "state power-down", "in power-down: the chip waits for a reset"},
                      NeverCase{"IdleWithTheInterruptOff", 0x00, 0x01, "state idle",
                                "idle, and nothing inside the chip can wake it: it waits for an interrupt from a "
                                "pin, or a reset"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SleepControlTest, TheResetPinHeldStopsEveryRequest) {
    LoadImage(IdleImage());
    HoldResetPin(true);
    EXPECT_EQ(Run("run"),
              std::vector<std::string>{"held in reset: nothing runs until the reset pin is let go, 0 steps, pc 0x0000"});
    HoldResetPin(false);
    EXPECT_EQ(Run("step").front(), "stepped 1, pc 0x0030");
}

TEST_F(SleepControlTest, TheStateIsShownOnThePartOnly) {
    LoadImage(IdleImage());
    try {
        debugger.WriteRegister("state", "1");
        ADD_FAILURE() << "the state was set";
    } catch (const DebuggerError& error) {
        EXPECT_STREQ(error.what(), "The state follows PCON's IDL and PD bits; set PCON to change it.");
    }
    BareMachine designed;
    Debugger onDesigned{designed};
    CommandInterpreter console{onDesigned};
    onDesigned.Load({IdleImage(), ""}, std::nullopt);
    onDesigned.Step(stepsToSleep);
    EXPECT_EQ(machine.pc, sleepLoop) << "PCON is a plain byte";
    for (const std::string& line : console.Execute("regs").lines) EXPECT_FALSE(line.starts_with("state"));
}

}  // namespace

}  // namespace vardek
