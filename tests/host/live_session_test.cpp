// The window's debugger session without the window: pausing and resuming
// the live sound (no click, no catch-up, no glitch counted), slices that
// stop at breakpoints and watches, slices through the debugger that sound
// as the plain ones on both machines, and requests held to a time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "tests/host/host_fixture.h"
#include "core/machine.h"
#include "host/run/live_debug_session.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"
#include "host/sound/live_audio.h"

namespace vardek {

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
    // The session over `image` as the window makes it: the machine started
    // first, then the debugger attached to it.
    LiveDebugSession Session(const FirmwareImage& image, const MachineSetup& setup = {}) {
        run.Start(image.bytes, setup);
        return LiveDebugSession(run, image);
    }

    MachineRun run;
    ManualClock clock;
    RecordingSink* sink = new RecordingSink;
    LiveAudio live{clock, std::unique_ptr<AudioSink>(sink)};
    CountingView view;
};

TEST_F(LiveSessionTest, PauseHoldsTheLastLevelAndFadesToSilenceWithoutAStep) {
    LiveDebugSession session = Session(ToneImage());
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
    LiveDebugSession session = Session(ToneImage());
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
    LiveDebugSession session = Session(ToneImage());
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
    EXPECT_EQ(stop->steps, 207u) << "a stop counts the steps since the continue";
}

TEST_F(LiveSessionTest, AnImageLoadedWhilePausedStaysPausedAtItsReset) {
    LiveDebugSession session = Session(ToneImage());
    session.Turn(view);
    session.Pause();
    const std::uint64_t transitions = session.transitions();
    session.Start(ToneImage(), MachineSetup{});
    EXPECT_TRUE(session.paused());
    ASSERT_TRUE(session.lastStop().has_value());
    EXPECT_EQ(session.lastStop()->pc, 0x0000);
    EXPECT_GT(session.transitions(), transitions) << "the front ends show the new stop";
}

TEST_F(LiveSessionTest, ASliceStopsWhenTheFirmwareWritesP1) {
    LiveDebugSession session = Session(ToneImage());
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
    LiveDebugSession session = Session(ToneImage());
    const int number = session.debugger().AddCodeBreakpoint(0x000B).number;
    session.debugger().EnableBreakpoint(number, false);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(session.Turn(view).has_value());
    EXPECT_EQ(session.debugger().StepsSinceReset(), 3u * stepsPerSlice);
    EXPECT_FALSE(session.paused());
}

// Timer 0 in mode 2 toggling P1.2: polled on the designed machine, by its
// interrupt on the part (every 100 cycles, while the main loop's MUL AB
// makes the vectoring latency vary).
FirmwareImage PolledTimerTone() {
    return ImageOf({
        0x75, 0x89, 0x02,  // 0000        MOV  TMOD, #0x02
        0x75, 0x8C, 0x38,  // 0003        MOV  TH0, #0x38
        0xD2, 0x8C,        // 0006        SETB TR0
        0x30, 0x8D, 0xFD,  // 0008 wait:  JNB  TF0, wait
        0xC2, 0x8D,        // 000B        CLR  TF0
        0xB2, 0x92,        // 000D        CPL  P1.2
        0x80, 0xF7,        // 000F        SJMP wait
    });
}

constexpr std::uint16_t timerVector = 0x000B;

FirmwareImage InterruptTimerTone() {
    std::vector<std::uint8_t> code(0x40, asm51::NOP);
    const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> pieces = {
        {0x0000, {0x02, 0x00, 0x30}},  // LJMP main
        {0x000B, {0xB2, 0x92, 0x32}},  // CPL P1.2; RETI
        {0x0030, {0x75, 0x89, 0x02}},  // main: MOV TMOD, #0x02
        {0x0033, {0x75, 0x8C, 0x9C}},  //       MOV TH0, #0x9C
        {0x0036, {0x75, 0xA8, 0x82}},  //       MOV IE, #0x82 (EA, ET0)
        {0x0039, {0xD2, 0x8C}},        //       SETB TR0
        {0x003B, {0xA4, 0x00, 0x08}},  // loop: MUL AB; NOP; INC R0
        {0x003E, {0x80, 0xFB}},        //       SJMP loop
    };
    for (const auto& [address, bytes] : pieces) std::copy(bytes.begin(), bytes.end(), code.begin() + address);
    return ImageOf(code);
}

const MachineSetup partSetup{MachineModel::At89c2051, defaultCrystalHz, BellPin::P1_7};

// What the registers, the pc and the clocks came to.
struct MachineSnapshot {
    std::array<std::uint8_t, 256> iram;
    std::uint16_t pc;
    std::uint64_t steps;
    std::uint64_t cycles;
    std::uint8_t inService;
    bool operator==(const MachineSnapshot&) const = default;
};
MachineSnapshot Snapshot() {
    MachineSnapshot snapshot{{}, machine.pc, machine.steps, machine.cycles, machine.inService};
    std::copy(std::begin(machine.iram), std::end(machine.iram), snapshot.iram.begin());
    return snapshot;
}

std::vector<std::uint8_t> DrainedSamples(SliceFeed& feed) {
    std::vector<std::uint8_t> samples;
    feed.Drain(
        [&](const FedSlice& slice) { samples.insert(samples.end(), slice.samples.begin(), slice.samples.end()); });
    return samples;
}

struct DebuggedSliceCase {
    const char* name;
    MachineSetup setup;
    FirmwareImage (*image)();
};

class DebuggedSlices : public LiveSessionTest, public ::testing::WithParamInterface<DebuggedSliceCase> {};

// A breakpoint that is never hit leaves the sound and the machine exactly
// as the plain run loop makes them: the same samples at the same moments,
// the same timer counts and interrupts.
TEST_P(DebuggedSlices, WithABreakpointNeverHitSoundAsThePlainSlices) {
    constexpr int slices = 5;
    const DebuggedSliceCase& c = GetParam();
    run.Start(c.image().bytes, c.setup);
    std::vector<std::uint8_t> plain(slices * samplesPerSlice);
    for (int i = 0; i < slices; ++i)
        run.StepSlice(std::span<std::uint8_t, samplesPerSlice>(&plain[i * samplesPerSlice], samplesPerSlice));
    const MachineSnapshot plainEnd = Snapshot();

    LiveDebugSession session = Session(c.image(), c.setup);
    session.debugger().AddCodeBreakpoint(0x0100);  // never reached
    session.debugger().AddWatch(0x30);             // never written
    DrainedSamples(run.feed());
    for (int i = 0; i < slices; ++i) ASSERT_FALSE(session.Turn(view).has_value());
    const std::vector<std::uint8_t> debugged = DrainedSamples(run.feed());

    ASSERT_EQ(debugged.size(), plain.size());
    EXPECT_GT(LargestStep(plain, 0), 10) << "the firmware made no tone";
    const std::size_t sameUpTo = std::mismatch(plain.begin(), plain.end(), debugged.begin()).first - plain.begin();
    EXPECT_EQ(sameUpTo, plain.size()) << "the samples differ from there on";
    EXPECT_TRUE(Snapshot() == plainEnd);
    EXPECT_EQ(session.debugger().StepsSinceReset(), machine.steps);
}

INSTANTIATE_TEST_SUITE_P(Models, DebuggedSlices,
                         ::testing::Values(DebuggedSliceCase{"Designed", MachineSetup{}, PolledTimerTone},
                                           DebuggedSliceCase{"At89c2051", partSetup, InterruptTimerTone}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// On the part a breakpoint stops the slice where the machine gets there,
// and the slice after the stop is 20 ms of machine time from there on.
TEST_F(LiveSessionTest, OnThePartASliceStopsAtTheBreakpointInTheMiddle) {
    run.Start(InterruptTimerTone().bytes, partSetup);
    while (machine.pc != timerVector) StepMachine();
    const MachineSnapshot firstInterrupt = Snapshot();

    LiveDebugSession session = Session(InterruptTimerTone(), partSetup);
    const int number = session.debugger().AddCodeBreakpoint(timerVector).number;
    const std::optional<StopEvent> stop = session.Turn(view);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->reason, StopReason::Breakpoint);
    EXPECT_EQ(stop->pc, timerVector);
    EXPECT_TRUE(Snapshot() == firstInterrupt);

    session.debugger().DeleteBreakpoint(number);
    session.Continue();
    const std::uint64_t stoppedAt = machine.cycles;
    EXPECT_FALSE(session.Turn(view).has_value());
    EXPECT_GE(machine.cycles - stoppedAt, 20000u);  // 12 MHz / 12 x 20 ms
    EXPECT_LT(machine.cycles - stoppedAt, 20000u + 6);
    EXPECT_EQ(session.debugger().StepsSinceReset(), machine.steps);
}

TEST_F(LiveSessionTest, StepsRunPausedAndAStepOutThatNeverReturnsIsPausedInTime) {
    LiveDebugSession session = Session(ImageOf(asm51::loopForever));
    const StopEvent step = session.Run([](Debugger& d) { return d.Step(3); });
    EXPECT_EQ(step.reason, StopReason::StepsDone);
    EXPECT_TRUE(session.paused());
    EXPECT_TRUE(live.paused());
    const StopEvent out = session.Run([](Debugger& d) { return d.StepOut(Debugger::unlimited); });
    EXPECT_EQ(out.reason, StopReason::Paused);
    // The alarm is gone: the next request runs to its end.
    EXPECT_EQ(session.Run([](Debugger& d) { return d.Step(5000); }).reason, StopReason::StepsDone);
}

TEST_F(LiveSessionTest, ResetRestartsTheImageAndStaysPaused) {
    LiveDebugSession session = Session(ImageOf({0x74, 0x12, 0x80, 0xFE}));  // MOV A,#0x12; SJMP $
    session.Run([](Debugger& d) { return d.Step(2); });
    session.Command("set code 0x0001 0x34");
    session.Reset();
    EXPECT_TRUE(session.paused());
    EXPECT_EQ(machine.pc, 0);
    EXPECT_EQ(machine.code[1], 0x12);
    EXPECT_EQ(session.debugger().StepsSinceReset(), 0u);
}

}  // namespace

}  // namespace vardek
