// Run control on hand-assembled firmware: step over and out of nested and
// recursive calls, code breakpoints and watches, pausing, reset, and a
// machine model plugged in through the Stepper interface.
#include <gtest/gtest.h>

#include <thread>

#include "host/debugger/debugger.h"
#include "core/timers.h"
#include "tests/host/debugger/debugger_fixture.h"
#include "tests/host/host_fixture.h"
#include "host/debugger/registers.h"

namespace vardek {

namespace {

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override { debugger.Load({nested::Image(), ""}, std::nullopt); }
    std::uint8_t Sp() const { return machine.iram[sfr::SP]; }
    BareMachine target;
    Debugger debugger{target};
};

TEST_F(RunControlTest, StepOverRunsACallToItsReturn) {
    debugger.Step();  // mov SP,#0x30
    const StopEvent event = debugger.StepOver();
    EXPECT_EQ(event.reason, StopReason::SteppedOver);
    EXPECT_EQ(event.pc, nested::afterFirstCall);
    EXPECT_EQ(event.steps, nested::outerCallSteps);
    EXPECT_EQ(Sp(), nested::stackBase);
    EXPECT_EQ(machine.iram[0x41], 2);  // inner ran twice
    EXPECT_EQ(debugger.StepsSinceReset(), 1 + nested::outerCallSteps);
}

TEST_F(RunControlTest, StepOverAnAcallAndAnyOtherInstruction) {
    debugger.Step(2);  // into outer
    ASSERT_EQ(machine.pc, nested::outer);
    EXPECT_EQ(debugger.StepOver().pc, nested::outer + 2);  // inc: one step
    const StopEvent event = debugger.StepOver();           // acall inner
    EXPECT_EQ(event.pc, nested::afterFirstInnerCall);
    EXPECT_EQ(event.steps, 6u);
}

// The return address of the recursive call is reached by every deeper
// frame first; only the frame at the stack level of the call stops.
TEST_F(RunControlTest, StepOverARecursiveCallStopsOnlyAtItsOwnReturn) {
    ASSERT_EQ(debugger.RunTo(nested::recursionCall).reason, StopReason::ReachedAddress);
    const StopEvent event = debugger.StepOver();
    EXPECT_EQ(event.reason, StopReason::SteppedOver);
    EXPECT_EQ(event.pc, nested::end);
    EXPECT_EQ(Sp(), nested::stackBase);
    EXPECT_EQ(machine.iram[0x42], 0);
}

TEST_F(RunControlTest, StepOutReturnsOneLevel) {
    debugger.Step(4);  // into inner from outer's first acall
    ASSERT_EQ(machine.pc, nested::inner);
    StopEvent event = debugger.StepOut();
    EXPECT_EQ(event.reason, StopReason::SteppedOut);
    EXPECT_EQ(event.pc, nested::afterFirstInnerCall);
    EXPECT_EQ(event.steps, 5u);

    // From the middle of outer, past its second call of inner.
    event = debugger.StepOut();
    EXPECT_EQ(event.pc, nested::afterFirstCall);
    EXPECT_EQ(Sp(), nested::stackBase);
}

TEST_F(RunControlTest, StepOutWithBytesPushedSinceEntry) {
    debugger.Step(5);  // inner's push done
    ASSERT_EQ(machine.pc, nested::innerAfterPush);
    const StopEvent event = debugger.StepOut();
    EXPECT_EQ(event.pc, nested::afterFirstInnerCall);
    EXPECT_EQ(event.steps, 4u);
}

TEST_F(RunControlTest, StepOutOfTheDeepestRecursionLeavesOneFrame) {
    debugger.AddCodeBreakpoint(nested::recursionDone);
    ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);  // the deepest frame, about to return
    const std::uint8_t deepest = Sp();
    debugger.DeleteBreakpoint(1);
    const StopEvent event = debugger.StepOut();
    EXPECT_EQ(event.pc, nested::recursionDone);
    EXPECT_EQ(Sp(), deepest - 2);
}

TEST_F(RunControlTest, StepOutOfAnInterruptRoutineByItsReti) {
    // The stack as an interrupt taken at 0x0006 leaves it.
    debugger.Step();
    machine.iram[0x31] = 0x06;
    machine.iram[0x32] = 0x00;
    machine.iram[sfr::SP] = 0x32;
    debugger.SetPc(nested::isr);
    const StopEvent event = debugger.StepOut();
    EXPECT_EQ(event.reason, StopReason::SteppedOut);
    EXPECT_EQ(event.pc, nested::afterFirstCall);
    EXPECT_EQ(Sp(), nested::stackBase);
}

TEST_F(RunControlTest, ABreakpointInsideACallStopsStepOver) {
    debugger.Step();
    const int number = debugger.AddCodeBreakpoint(nested::inner).number;
    const StopEvent event = debugger.StepOver();
    EXPECT_EQ(event.reason, StopReason::Breakpoint);
    EXPECT_EQ(event.breakpoint, number);
    EXPECT_EQ(event.pc, nested::inner);
}

TEST_F(RunControlTest, CodeBreakpointsEnabledDisabledAndDeleted) {
    const int first = debugger.AddCodeBreakpoint(nested::inner).number;
    const int second = debugger.AddCodeBreakpoint(nested::recursion).number;
    EXPECT_EQ(second, first + 1);

    StopEvent event = debugger.Run();
    EXPECT_EQ(event.reason, StopReason::Breakpoint);
    EXPECT_EQ(event.breakpoint, first);
    EXPECT_EQ(event.steps, 4u);
    // A run from a breakpoint leaves it before it looks for the next.
    EXPECT_EQ(debugger.Run().pc, nested::inner);
    EXPECT_EQ(machine.iram[0x41], 1);

    debugger.EnableBreakpoint(first, false);
    event = debugger.Run();
    EXPECT_EQ(event.breakpoint, second);
    EXPECT_EQ(machine.iram[0x41], 4);

    debugger.EnableBreakpoint(first, true);
    debugger.DeleteBreakpoint(second);
    EXPECT_EQ(debugger.Breakpoints().size(), 1u);
    EXPECT_THROW(debugger.DeleteBreakpoint(second), DebuggerError);
    EXPECT_EQ(debugger.Run(1000).reason, StopReason::StepLimit);  // inner is not called again
}

TEST_F(RunControlTest, StepCountsStopEarlyAtABreakpoint) {
    debugger.AddCodeBreakpoint(nested::outer);
    StopEvent event = debugger.Step(100);
    EXPECT_EQ(event.reason, StopReason::Breakpoint);
    EXPECT_EQ(event.steps, 2u);
    event = debugger.Step(3);
    EXPECT_EQ(event.reason, StopReason::StepsDone);
    EXPECT_EQ(event.steps, 3u);
    EXPECT_EQ(debugger.StepsSinceReset(), 5u);
}

// A watch stops after each instruction that writes its byte, the value
// changed or not, and keeps the value before and after.
TEST_F(RunControlTest, WatchStopsWhenTheFirmwareWritesP1) {
    debugger.Load({portWritesFirmware, ""}, std::nullopt);
    const int number = debugger.AddWatch(sfr::P1).number;
    struct Write {
        std::uint16_t pcAfter;
        std::uint8_t oldValue, newValue;
    };
    const Write writes[] = {
        {0x0002, 0xFF, 0xFF},  // setb P1.2 while it is 1
        {0x0004, 0xFF, 0xFB},  // clr P1.2
        {0x0007, 0xFB, 0xFB},  // mov P1,#0xfb onto 0xfb
        {0x000A, 0xFB, 0xFF},  // mov P1,#0xff
    };
    for (const Write& write : writes) {
        const StopEvent event = debugger.Run();
        EXPECT_EQ(event.reason, StopReason::Watch);
        EXPECT_EQ(event.breakpoint, number);
        EXPECT_EQ(event.steps, 1u);
        EXPECT_EQ(event.pc, write.pcAfter);
        EXPECT_EQ(event.oldValue, write.oldValue);
        EXPECT_EQ(event.newValue, write.newValue);
    }
    EXPECT_EQ(debugger.Run(100).reason, StopReason::StepLimit);  // sjmp . writes nothing
}

// A change made between runs (an edit, the bell button) is no stop.
TEST_F(RunControlTest, WatchIgnoresChangesMadeWhilePaused) {
    debugger.Load({portWritesFirmware, ""}, std::nullopt);
    debugger.AddWatch(sfr::P1);
    debugger.SetPc(0x000A);  // sjmp .
    machine.iram[sfr::P1] = 0x7F;
    EXPECT_EQ(debugger.Step().reason, StopReason::StepsDone);
}

// The timer's count is no write of the firmware's, but a change all the
// same: a watch on TL0 stops on it.
TEST_F(RunControlTest, WatchStopsWhenATimerCounts) {
    debugger.Load({portWritesFirmware, ""}, std::nullopt);
    debugger.SetPc(0x000A);  // sjmp .
    machine.iram[sfr::TMOD] = 0x02;
    machine.iram[sfr::TCON] = 0x10;  // TR0
    debugger.AddWatch(sfr::TL0);
    const StopEvent event = debugger.Step(5);
    EXPECT_EQ(event.reason, StopReason::Watch);
    EXPECT_EQ(event.steps, 1u);
    EXPECT_EQ(event.oldValue, 0x00);
    EXPECT_EQ(event.newValue, 0x01);
}

TEST_F(RunControlTest, PauseStopsAnEndlessRun) {
    debugger.RequestPause();
    StopEvent event = debugger.Run();
    EXPECT_EQ(event.reason, StopReason::Paused);
    EXPECT_GE(event.steps, 1u);

    std::thread pauser([this] { debugger.RequestPause(); });
    event = debugger.Run();
    pauser.join();
    EXPECT_EQ(event.reason, StopReason::Paused);
}

// Code that never arrives: the sjmp . at the end, where no line starts, a
// return that never comes, a call that never returns.
TEST_F(RunControlTest, StepsThatNeverArriveEndAtTheirStepsOrAPause) {
    TemporaryFolder folder;
    folder.Write("nested.cdb", "M:nested\nL:C$nested.c$1$0_0$1:0\n");
    debugger.Load({nested::Image(), ""}, folder.path() / "nested.ihx");
    ASSERT_NE(debugger.DebugInfo(), nullptr);
    debugger.SetPc(nested::end);
    for (const auto& [name, step] : std::initializer_list<std::pair<const char*, StopEvent (*)(Debugger&)>>{
             {"StepLine", [](Debugger& d) { return d.StepLine(10000); }},
             {"NextLine", [](Debugger& d) { return d.NextLine(10000); }},
             {"StepOut", [](Debugger& d) { return d.StepOut(10000); }}}) {
        const StopEvent event = step(debugger);
        EXPECT_EQ(event.reason, StopReason::StepLimit) << name;
        EXPECT_EQ(event.steps, 10000u) << name;
        EXPECT_EQ(event.pc, nested::end) << name;
        debugger.RequestPause();
        EXPECT_EQ(step(debugger).reason, StopReason::Paused) << name;
    }
    debugger.RequestPause();
    EXPECT_EQ(debugger.StepLine().reason, StopReason::Paused);  // within its own bound
    // A NextLine over a call that never returns (outer patched to sjmp .).
    debugger.WriteMemory(MemorySpace::Code, nested::outer, std::vector<std::uint8_t>{0x80, 0xFE});
    debugger.SetPc(0x0003);
    const StopEvent over = debugger.NextLine(5000);
    EXPECT_EQ(over.reason, StopReason::StepLimit);
    EXPECT_EQ(over.steps, 5000u);
}

// Between batches a front end may change the breakpoints (they hold from
// the next batch on) or pause, also in the middle of a line step.
TEST_F(RunControlTest, BetweenBatchesTheFrontEndMayChangeBreakpointsOrPause) {
    debugger.SetPc(nested::end);
    int calls = 0;
    debugger.SetBetweenBatches([&] {
        if (++calls == 3) debugger.AddCodeBreakpoint(nested::end);
    });
    const StopEvent event = debugger.Run();
    EXPECT_EQ(event.reason, StopReason::Breakpoint);
    EXPECT_EQ(calls, 3);
    debugger.DeleteBreakpoint(event.breakpoint);

    TemporaryFolder folder;
    folder.Write("nested.cdb", "M:nested\nL:C$nested.c$1$0_0$1:0\n");
    debugger.Load({nested::Image(), ""}, folder.path() / "nested.ihx");
    debugger.SetPc(nested::end);
    debugger.SetBetweenBatches([this] { debugger.RequestPause(); });
    EXPECT_EQ(debugger.StepLine().reason, StopReason::Paused);
    debugger.SetBetweenBatches({});
    EXPECT_EQ(debugger.StepLine(10000).reason, StopReason::StepLimit);
}

// One change for many: the old ones go (one already deleted elsewhere is
// passed over), each wanted one is set or says why not.
TEST_F(RunControlTest, BreakpointsAreReplacedAllAtOnce) {
    const int code = debugger.AddCodeBreakpoint(0x0030).number;
    const int watch = debugger.AddWatch(0x42).number;
    std::vector<Breakpoint> wanted(3);
    wanted[0].kind = Breakpoint::Kind::Code;
    wanted[0].addresses = {nested::outer};
    wanted[1].kind = Breakpoint::Kind::Source;
    wanted[1].file = "nested.c";
    wanted[1].requestedLine = 3;
    wanted[2].kind = Breakpoint::Kind::Watch;
    wanted[2].dataAddress = 0x41;
    const std::vector<int> old = {code, 99};
    const std::vector<Debugger::Placed> placed = debugger.ReplaceBreakpoints(old, wanted);
    ASSERT_EQ(placed.size(), 3u);
    ASSERT_NE(placed[0].breakpoint, nullptr);
    EXPECT_EQ(placed[0].breakpoint->number, watch + 1);
    EXPECT_EQ(placed[1].breakpoint, nullptr);
    EXPECT_EQ(placed[1].refusal, "There is no debug file, so source lines have no addresses.");
    ASSERT_NE(placed[2].breakpoint, nullptr);
    EXPECT_EQ(placed[2].breakpoint->number, watch + 2);
    std::vector<int> numbers;
    for (const Breakpoint& b : debugger.Breakpoints()) numbers.push_back(b.number);
    EXPECT_EQ(numbers, (std::vector<int>{watch, watch + 1, watch + 2}));
    const StopEvent event = debugger.Run();
    EXPECT_EQ(event.reason, StopReason::Breakpoint);
    EXPECT_EQ(event.breakpoint, watch + 1);
}

TEST_F(RunControlTest, ResetReloadsTheImageAndCountsFromZero) {
    debugger.Run(500);
    const std::uint8_t patch[] = {0x80, 0xFE};
    debugger.WriteMemory(MemorySpace::Code, 0x0000, patch);
    debugger.Reset();
    EXPECT_EQ(machine.pc, 0x0000);
    EXPECT_EQ(machine.code[0], 0x75);
    EXPECT_EQ(machine.iram[0x40], 0);
    EXPECT_EQ(machine.iram[sfr::P1], 0xFF);
    EXPECT_EQ(debugger.StepsSinceReset(), 0u);
}

TEST_F(RunControlTest, MemoryOutsideItsSpaceIsRefused) {
    EXPECT_EQ(debugger.ReadMemory(MemorySpace::Sfr, 0xF0, 16).size(), 16u);
    EXPECT_THROW(debugger.ReadMemory(MemorySpace::Sfr, 0xF0, 17), DebuggerError);
    EXPECT_THROW(debugger.ReadMemory(MemorySpace::Iram, 0x80, 1), DebuggerError);
    const std::uint8_t two[] = {1, 2};
    EXPECT_THROW(debugger.WriteMemory(MemorySpace::Xram, 0xFFFF, two), DebuggerError);
    EXPECT_EQ(machine.xram[0xFFFF], 0);
}

// A model of its own: the debugger steps and resets it, and shows its
// cycle count after the steps.
class CountingStepper final : public Stepper {
public:
    void Step() override {
        ExecuteInstruction();
        TickTimers();
        cycles += 2;
    }
    void Reset() override { cycles = 0; }
    std::optional<std::uint64_t> Cycles() const override { return cycles; }
    std::uint64_t cycles = 0;
};

TEST(StepperTest, APluggedInModelIsSteppedResetAndShown) {
    auto stepper = std::make_unique<CountingStepper>();
    CountingStepper& model = *stepper;
    BareMachine target;
    Debugger debugger(target, std::move(stepper));
    debugger.Load({nested::Image(), ""}, std::nullopt);
    debugger.Step(1);
    EXPECT_EQ(debugger.StepOver().pc, nested::afterFirstCall);
    EXPECT_EQ(model.cycles, 2 * (1 + nested::outerCallSteps));

    const std::vector<RegisterEntry> entries = RegisterEntries(debugger);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2].name, "steps");
    EXPECT_EQ(entries[entries.size() - 2].text, "16");
    EXPECT_EQ(entries.back().name, "cycles");
    EXPECT_EQ(entries.back().text, "32");
    debugger.Reset();
    EXPECT_EQ(model.cycles, 0u);
}

// The bare machine, its starts counted.
class CountingTarget final : public DebuggedMachine {
public:
    void Start(std::span<const std::uint8_t> image) override {
        ++starts;
        bare.Start(image);
    }
    void PressButton() override { bare.PressButton(); }
    void ReleaseButton() override { bare.ReleaseButton(); }
    std::uint8_t ButtonPort() const override { return bare.ButtonPort(); }
    BareMachine bare;
    int starts = 0;
};

// Only a load and a reset start the machine, and only the debugger's own;
// an attach takes it as its front end has just started it.
TEST(DebuggerTargetTest, LoadAndResetStartTheTargetAndAttachLeavesItAsItStands) {
    CountingTarget target;
    Debugger debugger(target);
    EXPECT_EQ(target.starts, 0);

    target.Start(nested::Image());  // the front end starts the machine itself
    machine.iram[0x40] = 0x99;
    debugger.Attach({nested::Image(), ""}, std::nullopt);
    EXPECT_EQ(target.starts, 1);
    EXPECT_EQ(machine.iram[0x40], 0x99) << "attached without a start";
    EXPECT_EQ(debugger.StepsSinceReset(), 0u);
    EXPECT_EQ(debugger.Step(2).pc, nested::outer);

    debugger.Reset();
    EXPECT_EQ(target.starts, 2);
    EXPECT_EQ(machine.pc, 0);
    EXPECT_EQ(machine.iram[0x40], 0x00);
    EXPECT_EQ(debugger.StepsSinceReset(), 0u);

    debugger.Load({portWritesFirmware, ""}, std::nullopt);
    EXPECT_EQ(target.starts, 3);
    EXPECT_EQ(machine.code[0], portWritesFirmware[0]);
}

}  // namespace

}  // namespace vardek
