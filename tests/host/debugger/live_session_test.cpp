// The window's debugger session without the window: pausing and resuming
// the live sound (no click, no catch-up, no glitch counted), slices that
// stop at breakpoints and watches, and requests held to a time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "host_fixture.h"
#include "live_audio.h"
#include "live_debug_session.h"
#include "machine.h"
#include "run_loop.h"
#include "slice_stepper.h"

namespace {

class CountingView final : public RegisterView {
public:
    void DrawRegisters() override { ++draws; }
    int draws = 0;
};

FirmwareImage ImageOf(std::vector<std::uint8_t> bytes) {
    FirmwareImage image;
    image.bytes = std::move(bytes);
    return image;
}

// The tone with the button held: edges of 18 levels every 103 steps or so.
FirmwareImage ToneImage() {
    std::vector<std::uint8_t> code = toneWhilePressedFirmware;
    code[2] = 0x30;  // JNB P1.2 just after SETB P1.2 instead of JB P1.7: the
    code[3] = 0x92;  // tone plays with the button released
    return ImageOf(code);
}

// The largest change between neighbouring samples from `from` on.
int LargestStep(const std::vector<std::uint8_t>& sound, std::size_t from) {
    int largest = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < sound.size(); ++i)
        largest = std::max(largest, std::abs(sound[i] - sound[i - 1]));
    return largest;
}

class LiveSessionTest : public ::testing::Test {
protected:
    void AdvanceSamples(std::uint64_t samples) {
        clock.SetPlayed(live.device().PlayedSamples() + samples);
        live.device().Pump();
    }
    std::vector<std::uint8_t> Heard() { return sink->Played(); }

    ManualClock clock;
    RecordingSink* sink = new RecordingSink;
    LiveAudio live{clock, std::unique_ptr<AudioSink>(sink)};
    CountingView view;
};

TEST_F(LiveSessionTest, PauseHoldsTheLastLevelAndFadesToSilenceWithoutAStep) {
    LiveDebugSession session(ToneImage());
    for (int i = 0; i < 6; ++i) session.Turn(view);
    live.device().Pump();
    ASSERT_GT(LargestStep(Heard(), 0), 10) << "the tone was not playing";

    const std::size_t pausedAt = Heard().size();
    session.Pause();
    EXPECT_TRUE(session.paused());
    const std::uint16_t pc = machine.pc;
    for (int turn = 0; turn < 40; ++turn) {
        AdvanceSamples(LiveAudio::fadeStepSamples);
        session.Turn(view);
    }
    AdvanceSamples(4 * loopSamples);
    EXPECT_EQ(machine.pc, pc) << "the machine ran while paused";

    const std::vector<std::uint8_t> sound = Heard();
    ASSERT_GT(sound.size(), pausedAt + 4 * loopSamples);
    EXPECT_LE(LargestStep(sound, pausedAt), 1);
    EXPECT_TRUE(std::all_of(sound.end() - 2 * loopSamples, sound.end(), [](std::uint8_t s) { return s == 128; }));
}

// Continue after a long pause: the slices are paced from the present
// position, none comes late, and what the device plays next is the
// firmware's sound, not the half rendered before the pause.
TEST_F(LiveSessionTest, ContinueResumesFromNowWithNoCatchUpAndNoMissedWindow) {
    LiveDebugSession session(ToneImage());
    for (int i = 0; i < 4; ++i) session.Turn(view);
    session.Pause();
    AdvanceSamples(30 * 44100);                       // half a minute
    for (int i = 0; i < 20; ++i) session.Turn(view);  // fades meanwhile
    AdvanceSamples(loopSamples + 333);

    const std::uint64_t resumedAt = live.device().PlayedSamples();
    session.Continue();
    constexpr int slices = 10;
    for (int i = 0; i < slices; ++i) session.Turn(view);
    const std::uint64_t done = live.device().PlayedSamples();
    EXPECT_EQ(MissedHandOffs(), 0u);
    // Ten slices are five loops from the first window after the resume.
    EXPECT_GE(done - resumedAt, (slices / 2 - 1) * loopSamples);
    EXPECT_LE(done - resumedAt, (slices / 2 + 1) * loopSamples);
    // The second steps counted: those of the slices.
    EXPECT_GT(session.debugger().StepsSinceReset(), 13u * stepsPerSlice);
}

TEST_F(LiveSessionTest, ASliceStopsAtACodeBreakpointAndPausesTheSound) {
    LiveDebugSession session(ToneImage());
    session.Turn(view);
    const Breakpoint& breakpoint = session.debugger().AddCodeBreakpoint(0x000B);  // SETB P1.2
    std::optional<StopEvent> stop;
    for (int i = 0; i < 3 && !stop; ++i) stop = session.Turn(view);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->reason, StopReason::Breakpoint);
    EXPECT_EQ(stop->breakpoint, breakpoint.number);
    EXPECT_EQ(machine.pc, 0x000B);
    EXPECT_TRUE(session.paused());
    EXPECT_TRUE(live.paused());
    // Continue moves on past it and stops there again one period later.
    session.Continue();
    const std::uint64_t before = session.debugger().StepsSinceReset();
    stop = session.Turn(view);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(machine.pc, 0x000B);
    EXPECT_EQ(session.debugger().StepsSinceReset() - before, 207u);  // one period of the tone
}

TEST_F(LiveSessionTest, ASliceStopsWhenTheFirmwareWritesP1) {
    LiveDebugSession session(ToneImage());
    session.debugger().AddWatch(sfr::P1);
    machine.iram[sfr::P1] &= 0x7F;  // the host's own change (the bell) is no stop
    const std::optional<StopEvent> stop = session.Turn(view);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->reason, StopReason::Watch);
    EXPECT_EQ(stop->oldValue, 0x7F);
    EXPECT_EQ(stop->newValue, 0x7F);  // SETB P1.2 while it is 1
    EXPECT_EQ(machine.pc, 0x0002);
}

TEST_F(LiveSessionTest, DisabledBreakpointsLeaveTheSliceOnThePlainPath) {
    LiveDebugSession session(ToneImage());
    const int number = session.debugger().AddCodeBreakpoint(0x000B).number;
    session.debugger().EnableBreakpoint(number, false);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(session.Turn(view).has_value());
    EXPECT_EQ(session.debugger().StepsSinceReset(), 3u * stepsPerSlice);
    EXPECT_FALSE(session.paused());
}

TEST_F(LiveSessionTest, StepsRunPausedAndAStepOutThatNeverReturnsIsPausedInTime) {
    LiveDebugSession session(ImageOf(asm51::loopForever));
    const StopEvent step = session.Run([](Debugger& d) { return d.Step(3); });
    EXPECT_EQ(step.reason, StopReason::StepsDone);
    EXPECT_TRUE(session.paused());
    EXPECT_TRUE(live.paused());
    const StopEvent out = session.Run([](Debugger& d) { return d.StepOut(); });
    EXPECT_EQ(out.reason, StopReason::Paused);
    // The alarm is gone: the next request runs to its end.
    EXPECT_EQ(session.Run([](Debugger& d) { return d.Step(5000); }).reason, StopReason::StepsDone);
}

TEST_F(LiveSessionTest, ResetRestartsTheImageAndStaysPaused) {
    LiveDebugSession session(ImageOf({0x74, 0x12, 0x80, 0xFE}));  // MOV A,#0x12; SJMP $
    session.Run([](Debugger& d) { return d.Step(2); });
    session.Command("set code 0x0001 0x34");
    session.Reset();
    EXPECT_TRUE(session.paused());
    EXPECT_EQ(machine.pc, 0);
    EXPECT_EQ(machine.code[1], 0x12);
    EXPECT_EQ(session.debugger().StepsSinceReset(), 0u);
}

}  // namespace
