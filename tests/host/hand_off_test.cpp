// The hand-off windows at their exact edges, the wait's sleeping, miss
// counting, and SubmitAudio handing both halves over.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "hand_off.h"
#include "host_fixture.h"
#include "run_loop.h"
#include "sound_device.h"

namespace {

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
                         ::testing::Values(WindowCase{true, 1663, 1664},  // first half waits at 1,663
                                           WindowCase{true, 1664, 1664},  // and goes at 1,664
                                           WindowCase{true, 1763, 1763}, WindowCase{true, 0, 1664},
                                           WindowCase{true, 881, 1664},   // 1,664, not 882
                                           WindowCase{false, 782, 782},   // second half goes at 782
                                           WindowCase{false, 783, 1764},  // and waits at 783 for the wrap
                                           WindowCase{false, 0, 0}, WindowCase{false, 1763, 1764},
                                           WindowCase{false, 1764 + 783, 2 * 1764}),
                         [](const auto& testCase) {
                             return std::string(testCase.param.firstHalf ? "FirstHalfFrom" : "SecondHalfFrom") +
                                    std::to_string(testCase.param.startAt);
                         });

TEST(HandOffWaitTest, SleepsUntilShortlyBeforeTheWindowInsteadOfPolling) {
    ManualClock clock;
    SoundDevice device(clock, nullptr);
    clock.stepPerRead = ManualClock::TimeOfSample(1) + 1;
    clock.reads = 0;
    EXPECT_EQ(WaitForHandOffWindow(device, true), 1664u);
    EXPECT_GE(clock.sleeps.load(), 1);
    EXPECT_LT(clock.reads.load(), 200) << "the wait should poll only its last few milliseconds, not all 1,664 samples";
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

constexpr std::uint64_t cycle = 1764;
INSTANTIATE_TEST_SUITE_P(Rhythm, MissedWindowsTest,
                         ::testing::Values(
                             // Steady state: second half starts in the first-half window, hands off after the wrap.
                             MissCase{"SecondHalfOnTime", false, 1700, cycle + 10, 0},
                             MissCase{"SecondHalfAtTheLastPosition", false, 1700, cycle + 782, 0},
                             MissCase{"SecondHalfOneCycleLate", false, 1700, 2 * cycle + 5, 1},
                             MissCase{"SecondHalfStartedAfterTheWrap", false, cycle + 20, cycle + 700, 0},
                             MissCase{"FirstHalfOnTime", true, cycle + 10, cycle + 1664, 0},
                             MissCase{"FirstHalfTwoCyclesLate", true, cycle + 10, 3 * cycle + 1700, 2},
                             MissCase{"FirstHalfStartedInsideItsWindow", true, cycle + 1700, cycle + 1710, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SubmitAudioTest, HandsTheWholeLoopToTheDeviceOnceTheWindowIsOpen) {
    ManualClock clock;
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink& recorded = *sink;
    SoundDevice device(clock, std::move(sink));
    std::array<std::uint8_t, 20000> renderBuffer{};
    for (std::size_t i = 0; i < 1764; ++i) renderBuffer[i] = i < 882 ? 1 : 2;
    audio.renderBuffer = renderBuffer.data();
    audio.device = &device;
    audio.firstHalf = false;  // the second half was just rendered

    clock.SetPlayed(cycle);  // just wrapped: the second-half window is open
    SubmitAudio();
    clock.SetPlayed(2 * cycle);
    device.Pump();
    audio.device = nullptr;

    const std::vector<std::uint8_t> played = recorded.Played();
    ASSERT_EQ(played.size(), 2 * cycle);
    // Until the hand-off at the wrap the device played its silence; then the new loop.
    EXPECT_EQ(std::count(played.begin(), played.begin() + cycle, 128), static_cast<long>(cycle));
    EXPECT_EQ(std::count(played.begin() + cycle, played.begin() + cycle + 882, 1), 882);
    EXPECT_EQ(std::count(played.begin() + cycle + 882, played.end(), 2), 882);
}

}  // namespace
