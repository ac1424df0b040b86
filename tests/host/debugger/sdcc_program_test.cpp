// The debugger on a C program that SDCC built with --debug for this test
// (probe.c): source breakpoints land where the linker put the code, the
// current line and function follow the pc, stepping by line goes into,
// over and out of calls, and globals show their values.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "tests/host/debugger/debugger_fixture.h"
#include "host/debugger/variables.h"

namespace vardek {

#ifdef PROBE_IHX

namespace {

// A function's address as the linker's map file gives it: the check on the
// debug file comes from outside it.
std::optional<std::uint16_t> MapAddress(const std::string& symbol) {
    std::ifstream map(PROBE_MAP);
    const std::regex line("^C:\\s+([0-9A-Fa-f]+)\\s+" + symbol + "\\s");
    for (std::string text; std::getline(map, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line)) return static_cast<std::uint16_t>(std::stoul(match[1], nullptr, 16));
    }
    return std::nullopt;
}

class SdccProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Debugger::DebugFileStatus status = debugger.LoadFile(PROBE_IHX);
        ASSERT_EQ(status.kind, Debugger::DebugFileStatus::Kind::Loaded) << status.text;
    }
    unsigned Line(const std::string& mark) const {
        const unsigned line = MarkedLine(PROBE_SOURCE, mark);
        EXPECT_NE(line, 0u) << mark;
        return line;
    }
    std::string Here() const {
        const auto location = debugger.LineAt(machine.pc);
        return location ? location->file + ":" + std::to_string(location->line) : "none";
    }
    std::string At(const std::string& mark) const { return "probe.c:" + std::to_string(Line(mark)); }
    std::string Value(const std::string& name) const {
        for (const VariableView& view : GlobalVariables(*debugger.DebugInfo()))
            if (view.name == name) return view.value;
        return "missing";
    }
    BareMachine target;
    Debugger debugger{target};
};

TEST_F(SdccProgramTest, ASourceBreakpointStopsWhereTheLinkerPutTheLine) {
    const auto bump = MapAddress("_bump");
    ASSERT_TRUE(bump);
    const Breakpoint& breakpoint = debugger.AddSourceBreakpoint("probe.c", Line("bump"));
    EXPECT_EQ(breakpoint.addresses, (std::vector<std::uint16_t>{*bump}));
    const StopEvent event = debugger.Run();
    EXPECT_EQ(event.reason, StopReason::Breakpoint);
    EXPECT_EQ(event.pc, *bump);
    EXPECT_EQ(Here(), At("bump"));
    EXPECT_EQ(debugger.FunctionNameAt(event.pc), "bump");
    EXPECT_EQ(Value("counter"), "0");
    EXPECT_EQ(Value("total"), "-5");
    // The disassembly names the call's target: main's first call is bump.
    std::string call = "none";
    for (const auto& instruction :
         DisassembleRange(ProgramMemory(machine.code), *MapAddress("_main"), 8, debugger.Labels()))
        if (instruction.text.starts_with("lcall") && call == "none") call = instruction.text;
    EXPECT_EQ(call, "lcall bump");
}

TEST_F(SdccProgramTest, StepByLineIntoOverAndOutOfCalls) {
    debugger.AddSourceBreakpoint("probe.c", Line("call"));
    ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    ASSERT_EQ(Here(), At("call"));
    debugger.DeleteBreakpoint(1);

    EXPECT_EQ(debugger.StepLine().reason, StopReason::ReachedLine);
    EXPECT_EQ(Here(), At("bump"));
    EXPECT_EQ(debugger.StepLine().reason, StopReason::ReachedLine);
    EXPECT_EQ(Here(), At("twice"));
    EXPECT_EQ(debugger.FunctionNameAt(machine.pc), "twice");

    EXPECT_EQ(debugger.StepOut().reason, StopReason::SteppedOut);
    EXPECT_EQ(Here(), At("bump"));  // back in the middle of the line that called
    EXPECT_EQ(debugger.NextLine().reason, StopReason::ReachedLine);
    EXPECT_EQ(Here(), At("port"));
    EXPECT_EQ(Value("counter"), "2");

    EXPECT_EQ(debugger.StepOut().reason, StopReason::SteppedOut);
    EXPECT_EQ(debugger.NextLine().reason, StopReason::ReachedLine);
    EXPECT_EQ(Here(), At("total"));
    EXPECT_EQ(debugger.NextLine().reason, StopReason::ReachedLine);
    EXPECT_EQ(Value("total"), "-4");
}

TEST_F(SdccProgramTest, NextLineStepsOverTheWholeCall) {
    debugger.AddSourceBreakpoint("probe.c", Line("call"));
    debugger.Run();
    debugger.DeleteBreakpoint(1);
    const StopEvent event = debugger.NextLine();
    EXPECT_EQ(event.reason, StopReason::ReachedLine);
    EXPECT_EQ(Here(), At("total"));
    EXPECT_EQ(Value("counter"), "2");
    EXPECT_EQ(machine.iram[sfr::P1], 2);
}

TEST_F(SdccProgramTest, WatchingAGlobalAndThePort) {
    const debug_info::DebugInfo& info = *debugger.DebugInfo();
    std::optional<std::uint16_t> counter;
    for (const debug_info::Symbol* symbol : info.Globals())
        if (symbol->key.name == "counter") counter = symbol->address;
    ASSERT_TRUE(counter);
    debugger.AddWatch(static_cast<std::uint8_t>(*counter));
    debugger.AddWatch(sfr::P1);
    // The startup code clears the global: a write of the 0 it holds.
    StopEvent event = debugger.Run();
    EXPECT_EQ(event.reason, StopReason::Watch);
    EXPECT_EQ(event.breakpoint, 1);
    EXPECT_EQ(event.oldValue, 0);
    EXPECT_EQ(event.newValue, 0);
    event = debugger.Run();
    EXPECT_EQ(event.breakpoint, 1);
    EXPECT_EQ(event.newValue, 2);
    event = debugger.Run();
    EXPECT_EQ(event.breakpoint, 2);
    EXPECT_EQ(event.oldValue, 0xFF);
    EXPECT_EQ(event.newValue, 2);
    // It stops after the instruction that wrote the port: the port line's.
    const std::uint16_t write = debugger.DebugInfo()->ResolveLine("probe.c", Line("port"))->addresses.front();
    EXPECT_EQ(event.pc, write + Disassemble(ProgramMemory(machine.code), write).length);
}

TEST_F(SdccProgramTest, TheLoopsEndStateInEverySpace) {
    debugger.AddSourceBreakpoint("probe.c", Line("ready"));
    ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    EXPECT_EQ(Value("counter"), "14");
    EXPECT_EQ(Value("total"), "1");
    EXPECT_EQ(Value("history"), "{2, 6, 14, 0}");
    EXPECT_EQ(Value("increments"), "{1, 2, 3, 4}");
}

// Loading the image again moves source breakpoints with the debug file; a
// build without one keeps them, waiting, and stops by address only.
TEST_F(SdccProgramTest, SourceBreakpointsFollowTheDebugFile) {
    debugger.AddSourceBreakpoint("probe.c", Line("port"));
    const std::vector<std::uint16_t> addresses = debugger.Breakpoints().front().addresses;
    debugger.Load({std::vector<std::uint8_t>(machine.code, machine.code + debugger.ImageBytes()), ""}, std::nullopt);
    EXPECT_TRUE(debugger.Breakpoints().front().addresses.empty());
    EXPECT_EQ(DescribeBreakpoint(debugger.Breakpoints().front()),
              "1 break probe.c:" + std::to_string(Line("port")) + " pending enabled");
    EXPECT_THROW(debugger.AddSourceBreakpoint("probe.c", Line("port")), DebuggerError);
    debugger.LoadFile(PROBE_IHX);
    EXPECT_EQ(debugger.Breakpoints().front().addresses, addresses);
}

}  // namespace

#endif

}  // namespace vardek
