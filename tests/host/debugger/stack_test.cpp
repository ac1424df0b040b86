// The stack: its high-water mark since reset, exact on a recursion of known
// depth, and the overflow break: SP past the top of RAM on the part, a push
// onto a global's byte (but not SP loaded to point at one), and nothing of
// either while it is off.
#include <gtest/gtest.h>

#include "host/debugger/console_commands.h"
#include "host/debugger/variables.h"
#include "host/text/hex_text.h"
#include "tests/host/debugger/debugger_fixture.h"

namespace vardek {

namespace {

#ifdef RECURSE_IHX
class RecursionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(debugger.LoadFile(RECURSE_IHX).kind, Debugger::DebugFileStatus::Kind::Loaded);
        debugger.AddSourceBreakpoint("recurse.c", MarkedLine(RECURSE_SOURCE, "bounded"));
        ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    }
    BareMachine target{MachineModel::At89c2051};
    Debugger debugger{target};
};

// SDCC starts SP at 0x08; down(5) nests six calls of two bytes each.
TEST_F(RecursionTest, TheHighWaterMarkIsTheDeepestCall) {
    EXPECT_EQ(debugger.StackHighWater(), 0x08 + 6 * 2);
    EXPECT_EQ(debugger.RamTop(), 0x7F);
    debugger.Reset();
    EXPECT_EQ(debugger.StackHighWater(), 0x07);  // the part's SP at reset
}

TEST_F(RecursionTest, AnEndlessRecursionStopsAsSpPassesTheTopOfRam) {
    debugger.BreakOnStackOverflow(true);
    const StopEvent stop = debugger.Run();
    EXPECT_EQ(stop.reason, StopReason::StackOverflow);
    EXPECT_EQ(stop.newValue, 0x80);
    EXPECT_EQ(machine.iram[sfr::SP], 0x80);
    EXPECT_EQ(debugger.FunctionNameAt(stop.pc), "forever");
    EXPECT_TRUE(DescribeStop(stop, debugger).starts_with("stack overflow: SP 0x80 is past the top of RAM (0x7f), "));
}

// On from reset: SDCC's start-up code points SP at its last global (depth)
// before anything is pushed, which is no overflow.
TEST(StackGuardTest, TheStartUpCodesLoadOfSpIsNoPush) {
    BareMachine target{MachineModel::At89c2051};
    Debugger debugger{target};
    ASSERT_EQ(debugger.LoadFile(RECURSE_IHX).kind, Debugger::DebugFileStatus::Kind::Loaded);
    debugger.BreakOnStackOverflow(true);
    const StopEvent stop = debugger.Run();
    EXPECT_EQ(stop.reason, StopReason::StackOverflow);
    EXPECT_EQ(stop.newValue, 0x80) << DescribeStop(stop, debugger);
    EXPECT_EQ(debugger.FunctionNameAt(stop.pc), "forever");
}

TEST_F(RecursionTest, OffTheRecursionRunsOnPastTheTop) {
    const StopEvent stop = debugger.Run(2000);
    EXPECT_EQ(stop.reason, StopReason::StepLimit);
    EXPECT_GT(debugger.StackHighWater(), 0x7F);
}
#endif

#ifdef VALUES_IHX
// SP set just below a global: the next call's return address lands on it.
TEST(StackGuardTest, APushOntoAGlobalStopsNamingIt) {
    BareMachine target;
    Debugger debugger{target};
    ASSERT_EQ(debugger.LoadFile(VALUES_IHX).kind, Debugger::DebugFileStatus::Kind::Loaded);
    debugger.AddSourceBreakpoint("values.c", MarkedLine(VALUES_SOURCE, "main"));
    ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    const Variable results = FindVariable(*debugger.DebugInfo(), nullptr, "results");
    ASSERT_EQ(results.storage.kind, Storage::Kind::Memory);
    machine.iram[sfr::SP] = static_cast<std::uint8_t>(results.storage.address - 1);
    debugger.BreakOnStackOverflow(true);
    const StopEvent stop = debugger.Run();
    ASSERT_EQ(stop.reason, StopReason::StackOverflow);
    EXPECT_EQ(debugger.GlobalAt(stop.newValue), "results");
    EXPECT_NE(DescribeStop(stop, debugger).find("stack overflow: SP " + HexText(stop.newValue, 2) + " reached results"),
              std::string::npos)
        << DescribeStop(stop, debugger);
}
#endif

}  // namespace

}  // namespace vardek
