// What every front end asks the debugger the same way: a register written
// by name, a group of breakpoints replaced, whether a line is a console
// command, whether the firmware has stopped for good.
#include <gtest/gtest.h>

#include "core/machine_state.h"
#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "host/debugger/registers.h"
#include "tests/host/debugger/debugger_fixture.h"

namespace vardek {

namespace {

class DebuggerQueriesTest : public ::testing::Test {
protected:
    void SetUp() override { debugger.Load({nested::Image(), ""}, std::nullopt); }
    void LoadCode(std::vector<std::uint8_t> image) { debugger.Load({std::move(image), ""}, std::nullopt); }
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const Breakpoint& b : debugger.Breakpoints()) numbers.push_back(b.number);
        return numbers;
    }
    BareMachine target;
    Debugger debugger{target};
};

// PC and DPTR take 16 bits, the rest a byte; a shown value such as PSW's
// "0x81 CY=1 ..." is taken by its number; names in any case.
TEST_F(DebuggerQueriesTest, RegistersAreWrittenByName) {
    const struct {
        const char* name;
        const char* text;
        const char* shown;
    } written[] = {
        {"PC", "0x1234", "0x1234"},   {"dptr", "4660", "0x1234"}, {"A", "0x5a", "0x5a"},
        {"psw", "0x81 CY=1 AC=0", "0x81 CY=1 AC=0 F0=0 RS1=0 RS0=0 OV=0 P=1"},
        {"R7", " 017 ", "0x0f"},      {"P1", "0", "0x00"},
    };
    for (const auto& w : written) {
        const std::uint64_t revision = debugger.Revision();
        debugger.WriteRegister(w.name, w.text);
        EXPECT_EQ(RegisterNamed(debugger, w.name)->text, w.shown) << w.name;
        EXPECT_NE(debugger.Revision(), revision) << w.name << ": the front ends' frames are stale";
    }
    EXPECT_EQ(machine.iram[sfr::DPH], 0x12);
    EXPECT_EQ(machine.iram[sfr::DPL], 0x34);

}

TEST_F(DebuggerQueriesTest, RegisterWritesItCannotTakeChangeNothing) {
    const struct {
        const char* name;
        const char* text;
        const char* refusal;
    } refused[] = {
        {"PC", "0x10000", "PC takes an address from 0x0000 to 0xffff, not '0x10000'."},
        {"DPTR", "x", "DPTR takes a number from 0x0000 to 0xffff, not 'x'."},
        {"B", "0x100", "B takes a byte from 0x00 to 0xff, not '0x100'."},
        {"A", "", "A takes a byte from 0x00 to 0xff, not ''."},
        {"steps", "0", "steps counts what ran; it cannot be set."},
        {"R8", "1", "There is no register R8."},
    };
    const std::uint16_t pc = machine.pc;
    const std::uint64_t revision = debugger.Revision();
    for (const auto& r : refused) {
        try {
            debugger.WriteRegister(r.name, r.text);
            ADD_FAILURE() << r.name << " " << r.text << " was taken";
        } catch (const DebuggerError& error) {
            EXPECT_STREQ(error.what(), r.refusal);
        }
    }
    EXPECT_EQ(machine.pc, pc);
    EXPECT_EQ(machine.iram[sfr::B], 0);
    EXPECT_EQ(debugger.Revision(), revision);
}

// A group's next replacement deletes only what the group set before, and
// passes over what another front end deleted meanwhile.
TEST_F(DebuggerQueriesTest, AGroupReplacesOnlyItsOwnBreakpoints) {
    const Breakpoint code = Breakpoint::AtCode(nested::outer);
    const Breakpoint watch = Breakpoint::Watching(0x41);
    const int alone = debugger.AddCodeBreakpoint(nested::inner).number;
    const std::vector<Breakpoint> two = {code, code};
    const auto placed = debugger.ReplaceGroup("a", two);
    const int first = placed[0].breakpoint->number;
    const int second = placed[1].breakpoint->number;
    const int other = debugger.ReplaceGroup("b", std::span(&watch, 1)).front().breakpoint->number;
    debugger.DeleteBreakpoint(first);
    const int again = debugger.ReplaceGroup("a", std::span(&code, 1)).front().breakpoint->number;
    EXPECT_EQ(Numbers(), (std::vector<int>{alone, other, again}));
    EXPECT_NE(again, second);
    debugger.ReplaceGroup("a", {});
    EXPECT_EQ(Numbers(), (std::vector<int>{alone, other}));
}

TEST_F(DebuggerQueriesTest, ConsoleCommandsAreKnownByTheirFirstWord) {
    for (const char* line : {"regs", "  step 10", "break nowhere", "set", "", "   ", "# a note"})
        EXPECT_TRUE(CommandInterpreter::Knows(line)) << "'" << line << "'";
    for (const char* line : {"counter", "results[1]", "STEP", "stepper", "p.high"})
        EXPECT_FALSE(CommandInterpreter::Knows(line)) << line;
}

// A jump to itself with interrupts off, as `while (1) {}` compiles, in any
// of its three encodings; not with interrupts on, nor a conditional jump.
TEST_F(DebuggerQueriesTest, TheProgramEndsAtAJumpToItselfWithInterruptsOff) {
    const struct {
        std::vector<std::uint8_t> code;
        bool interruptsOn;
        bool ended;
    } cases[] = {
        {{0x80, 0xFE}, false, true},        // sjmp .
        {{0x02, 0x00, 0x00}, false, true},  // ljmp 0x0000
        {{0x01, 0x00}, false, true},        // ajmp 0x0000
        {{0x80, 0xFE}, true, false},        // an interrupt may still come
        {{0x80, 0x00}, false, false},       // sjmp to the next instruction
        {{0x60, 0xFE}, false, false},       // jz .
        {{0x21, 0x00}, false, false},       // ajmp 0x0100
    };
    for (const auto& c : cases) {
        LoadCode(c.code);
        if (c.interruptsOn) machine.iram[sfr::IE] = ie::EA;
        EXPECT_EQ(debugger.ProgramEnded(), c.ended) << int{c.code[0]} << (c.interruptsOn ? " with EA" : "");
    }
    LoadCode(nested::Image());
    debugger.RunTo(nested::end);
    EXPECT_TRUE(debugger.ProgramEnded());
}

}  // namespace

}  // namespace vardek
