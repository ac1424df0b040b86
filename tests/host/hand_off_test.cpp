// The hand-off windows at their exact edges, the wait's sleeping, miss
// counting, the live output's record of misses, and SubmitAudio handing
// both halves over.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "host/sound/hand_off.h"
#include "tests/host/host_fixture.h"
#include "host/sound/live_audio.h"
#include "host/run/run_loop.h"
#include "host/sound/sound_device.h"

namespace vardek {

namespace {

constexpr std::uint64_t cycle = 1764;
constexpr std::uint64_t minute = 60 * 44100;

struct WindowCase {
    bool firstHalf;
    std::uint64_t startAt;    // played samples when the wait begins
    std::uint64_t handOffAt;  // played samples when it proceeds
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << (c.firstHalf ? "first" : "second") << " half, waiting from " << c.startAt << ", expected at " << c.handOffAt;
}

class HandOffWindowTest : public ::testing::TestWithParam<WindowCase> {};

// The clock moves one sample per reading, so the position the wait proceeds
// at is the first one it accepts.
TEST_P(HandOffWindowTest, ProceedsAtTheFirstPositionInsideTheWindow) {
    const WindowCase c = GetParam();
    ManualClock clock;
    SoundDevice device(clock, nullptr);
    clock.SetPlayed(c.startAt);
    clock.stepPerRead = ManualClock::TimeOfSample(1) + 1;
    EXPECT_EQ(WaitForHandOffWindow(device, c.firstHalf), c.handOffAt);
}

INSTANTIATE_TEST_SUITE_P(Edges, HandOffWindowTest,
                         ::testing::Values(WindowCase{true, 881, 882},  // first half waits at 881
                                           WindowCase{true, 882, 882},  // and goes anywhere in the second half
                                           WindowCase{true, 1664, 1664}, WindowCase{true, 1763, 1763},
                                           WindowCase{true, 0, 882}, WindowCase{true, cycle, cycle + 882},
                                           WindowCase{false, 782, 782},   // second half goes at 782
                                           WindowCase{false, 783, 1764},  // and waits at 783 for the wrap
                                           WindowCase{false, 0, 0}, WindowCase{false, 1763, 1764},
                                           WindowCase{false, 1764 + 783, 2 * 1764}),
                         [](const auto& testCase) {
                             return std::string(testCase.param.firstHalf ? "FirstHalfFrom" : "SecondHalfFrom") +
                                    std::to_string(testCase.param.startAt);
                         });

// Each wait sleeps straight to its window's opening and reads the position
// only a few times, however far away the window is.
TEST(HandOffWaitTest, SleepsRightUpToTheWindowInsteadOfPolling) {
    for (const bool firstHalf : {true, false}) {
        SCOPED_TRACE(firstHalf ? "first half" : "second half");
        ManualClock clock;
        SoundDevice device(clock, nullptr);
        clock.SetPlayed(firstHalf ? 10 : 790);
        clock.stepPerRead = ManualClock::TimeOfSample(1) + 1;
        clock.reads = 0;
        EXPECT_EQ(WaitForHandOffWindow(device, firstHalf), firstHalf ? 882u : 1764u);
        EXPECT_EQ(clock.sleeps.load(), 1);
        EXPECT_LT(clock.reads.load(), 10);
    }
}

// A busy machine wakes sleepers late. Each window is wide enough that a
// wake-up up to 17 ms late still hands off on time: no cycle is lost.
TEST(HandOffWaitTest, AWakeUpUpTo17MsLateStillHandsOffInTheWindow) {
    struct LateCase {
        bool firstHalf;
        std::uint64_t sliceStart;
    };
    for (const LateCase c : {LateCase{true, 5}, LateCase{true, 700}, LateCase{false, 882}, LateCase{false, 1700}}) {
        SCOPED_TRACE(testing::Message() << (c.firstHalf ? "first half from " : "second half from ") << c.sliceStart);
        ManualClock clock;
        SoundDevice device(clock, nullptr);
        clock.SetPlayed(c.sliceStart);
        clock.stepPerRead = ManualClock::TimeOfSample(1) + 1;
        clock.lateWakeUp = 17'000'000;
        const std::uint64_t handOff = WaitForHandOffWindow(device, c.firstHalf);
        EXPECT_GT(handOff, c.sliceStart + 17 * 44);
        EXPECT_EQ(MissedWindows(c.firstHalf, c.sliceStart, handOff), 0u) << "handed off at " << handOff;
    }
}

struct MissCase {
    const char* name;
    bool firstHalf;
    std::uint64_t sliceStart;
    std::uint64_t handOff;
    std::uint64_t missed;
};

void PrintTo(const MissCase& c, std::ostream* os) {
    *os << c.name << ": " << (c.firstHalf ? "first" : "second") << " half, slice from " << c.sliceStart
        << ", handed off at " << c.handOff;
}

class MissedWindowsTest : public ::testing::TestWithParam<MissCase> {};

TEST_P(MissedWindowsTest, CountsTheCyclesAHandOffCameLate) {
    const MissCase& c = GetParam();
    EXPECT_EQ(MissedWindows(c.firstHalf, c.sliceStart, c.handOff), c.missed);
}

INSTANTIATE_TEST_SUITE_P(
    Rhythm, MissedWindowsTest,
    ::testing::Values(
        // Steady state: a second half starts in the first-half window and hands off after the wrap.
        MissCase{"SecondHalfOnTime", false, 1000, cycle + 10, 0},
        MissCase{"SecondHalfAtTheLastPosition", false, 1700, cycle + 782, 0},
        MissCase{"SecondHalfOneCycleLate", false, 1700, 2 * cycle + 5, 1},
        MissCase{"SecondHalfStartedAfterTheWrap", false, cycle + 20, cycle + 700, 0},
        // 782 is the last position of the second-half window: a slice that starts there is due in it.
        MissCase{"SecondHalfStartedAtTheWindowsLastPositionIsDueInIt", false, 782, cycle + 10, 1},
        MissCase{"SecondHalfStartedJustAfterTheWindowIsDueAfterTheWrap", false, 783, cycle + 10, 0},
        MissCase{"FirstHalfOnTime", true, cycle + 10, cycle + 882, 0},
        MissCase{"FirstHalfAtTheWindowsLastPosition", true, cycle + 10, cycle + 1763, 0},
        MissCase{"FirstHalfAfterTheWrap", true, cycle + 10, 2 * cycle, 1},
        MissCase{"FirstHalfTwoCyclesLate", true, cycle + 10, 3 * cycle + 1700, 2},
        MissCase{"FirstHalfStartedInsideItsWindow", true, cycle + 1700, cycle + 1710, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(GlitchLogTest, CountsMissesInTheLastMinuteAndInTotal) {
    GlitchLog log;
    log.Record(0, 100);  // a slice on time leaves no entry
    EXPECT_EQ(log.InLastMinute(100), 0u);
    log.Record(2, 1000);
    log.Record(1, 5000);
    EXPECT_EQ(log.total(), 3u);
    EXPECT_EQ(log.InLastMinute(5000), 3u);
    EXPECT_EQ(log.InLastMinute(1000 + minute - 1), 3u);
    EXPECT_EQ(log.InLastMinute(1000 + minute), 1u) << "a minute after a miss it no longer counts";
    EXPECT_EQ(log.InLastMinute(5000 + minute), 0u);
    EXPECT_EQ(log.total(), 3u) << "the total keeps them all";
}

TEST(GlitchLogTest, TextsForTheStatusBarAndTheExit) {
    EXPECT_EQ(GlitchSummary(0), "");
    EXPECT_EQ(GlitchSummary(1),
              "vardek: the sound glitched 1 time in this run (each time a slice came too late and 40 ms of sound "
              "repeated).");
    EXPECT_NE(GlitchSummary(12).find("glitched 12 times"), std::string::npos);
}

// A slice that the device outran is recorded, with when it happened, and the
// status text shows it for a minute.
TEST(LiveAudioTest, RecordsALateSliceAndShowsItForAMinute) {
    ManualClock clock;
    LiveAudio live(clock, std::make_unique<RecordingSink>());
    const std::array<std::uint8_t, loopSamples> loop{};
    EXPECT_EQ(SoundStatusText(live), "");

    clock.SetPlayed(1700);  // a second-half slice starts in the first-half window...
    live.SliceStarting();
    clock.SetPlayed(2 * cycle + 5);  // ...and is done only after the next wrap but one
    live.HandOff(false, loop);
    EXPECT_EQ(live.glitches().total(), 1u);
    EXPECT_EQ(MissedHandOffs(), 1u);
    EXPECT_EQ(SoundStatusText(live), "Sound: 1 glitch in the last minute");

    clock.SetPlayed(2 * cycle + 900);  // the next slice is on time
    live.SliceStarting();
    live.HandOff(true, loop);
    EXPECT_EQ(live.glitches().total(), 1u);

    clock.SetPlayed(2 * cycle + 5 + minute);
    EXPECT_EQ(SoundStatusText(live), "");
    EXPECT_EQ(MissedHandOffs(), 1u);
}

TEST(LiveAudioTest, TheAudioRecordRefersToTheLiveOutputWhileItExists) {
    ManualClock clock;
    {
        LiveAudio live(clock, nullptr);
        EXPECT_EQ(audio.live, &live);
        EXPECT_EQ(audio.device, &live.device());
        ASSERT_NE(audio.renderBuffer, nullptr);
        EXPECT_TRUE(std::all_of(audio.renderBuffer, audio.renderBuffer + LiveAudio::renderBufferBytes,
                                [](std::uint8_t s) { return s == 128; }));
        EXPECT_TRUE(AudioIsSilent());
    }
    EXPECT_EQ(audio.live, nullptr);
    EXPECT_EQ(audio.device, nullptr);
    EXPECT_EQ(audio.renderBuffer, nullptr);
}

TEST(SubmitAudioTest, HandsTheWholeLoopToTheDeviceOnceTheWindowIsOpen) {
    ManualClock clock;
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink& recorded = *sink;
    LiveAudio live(clock, std::move(sink));
    std::fill_n(audio.renderBuffer, 882, 1);
    std::fill_n(audio.renderBuffer + 882, 882, 2);
    audio.firstHalf = false;  // the second half was just rendered

    clock.SetPlayed(cycle);  // just wrapped: the second-half window is open
    SubmitAudio();
    clock.SetPlayed(2 * cycle);
    live.device().Pump();

    const std::vector<std::uint8_t> played = recorded.Played();
    ASSERT_EQ(played.size(), 2 * cycle);
    // Until the hand-off at the wrap the device played its silence; then the new loop.
    EXPECT_EQ(std::count(played.begin(), played.begin() + cycle, 128), static_cast<long>(cycle));
    EXPECT_EQ(std::count(played.begin() + cycle, played.begin() + cycle + 882, 1), 882);
    EXPECT_EQ(std::count(played.begin() + cycle + 882, played.end(), 2), 882);
}

}  // namespace

}  // namespace vardek
