// The sound device: a smooth play position, halves handed on whole while a
// feeding thread reads the loop, and a clock trimmed by the sink's queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include "hand_off.h"
#include "host_fixture.h"
#include "sound_device.h"

namespace {

// A sink whose queue level the test chooses; with `bursty` it swings between
// empty and four times its target, as a sound server's queue does.
class ChosenLevelSink final : public AudioSink {
public:
    explicit ChosenLevelSink(std::int64_t queued, bool bursty = false) : queued_(queued), bursty_(bursty) {}
    void Play(std::span<const std::uint8_t>) override {}
    std::optional<QueueLevel> Level() override {
        const bool full = (flip_ = !flip_);
        return QueueLevel{bursty_ ? (full ? 4 * target : 0) : queued_.load(), target};
    }
    static constexpr std::int64_t target = 2000;

private:
    std::atomic<std::int64_t> queued_;
    bool bursty_;
    bool flip_ = false;
};

TEST(SoundDeviceTest, PlayPositionAdvancesSmoothlyWithTheClock) {
    SteadyClock clock;
    SoundDevice device(clock, std::make_unique<ChosenLevelSink>(0, true));
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t previous = device.PlayedSamples();
    std::uint64_t largestStep = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        const std::uint64_t played = device.PlayedSamples();
        ASSERT_GE(played, previous) << "the position never goes back";
        largestStep = std::max(largestStep, played - previous);
        previous = played;
    }
    EXPECT_LT(largestStep, 100u);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(static_cast<double>(previous), seconds * loopSampleRate, 0.01 * seconds * loopSampleRate + 50);
}

struct TrimCase {
    std::int64_t queued;
    double lowestRate;
    double highestRate;
};

class RateTrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(RateTrimTest, ClockFollowsTheSinksQueueWithinHalfAPercent) {
    const TrimCase c = GetParam();
    ManualClock clock;
    SoundDevice device(clock, std::make_unique<ChosenLevelSink>(c.queued));
    for (int ms = 1; ms <= 2000; ++ms) {
        clock.now = ms * 1'000'000LL;
        const std::uint64_t before = device.PlayedSamples();
        device.Pump();
        ASSERT_EQ(device.PlayedSamples(), before) << "a rate change must not move the position";
    }
    EXPECT_GE(device.rate(), c.lowestRate);
    EXPECT_LE(device.rate(), c.highestRate);
}

INSTANTIATE_TEST_SUITE_P(QueueLevels, RateTrimTest,
                         ::testing::Values(TrimCase{0, 44100.5, 44100 * 1.005},  // starving card: run fast
                                           TrimCase{ChosenLevelSink::target, 44099.99, 44100.01},
                                           TrimCase{4 * ChosenLevelSink::target, 44100 * 0.995, 44099.5}));

// The real run loop's rhythm against the real clock while the feeding thread
// reads the loop: every half is heard whole, in order (and ThreadSanitizer
// sees the writer and the reader never race).
TEST(SoundDeviceTest, HalvesWrittenInTheirWindowsAreHeardWholeAndInOrder) {
    SteadyClock clock;
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink& recorded = *sink;
    SoundDevice device(clock, std::move(sink));
    std::array<std::uint8_t, loopSamples> loop;
    loop.fill(128);
    constexpr int slices = 40;
    bool firstHalf = true;
    for (int slice = 1; slice <= slices; ++slice) {
        firstHalf = !firstHalf;
        std::fill_n(loop.begin() + (firstHalf ? 0 : 882), 882, static_cast<std::uint8_t>(slice));
        WaitForHandOffWindow(device, firstHalf);
        device.Write(loop);
    }
    clock.SleepUntil(device.TimeWhenPlayed(device.PlayedSamples() + loopSamples));
    device.Pump();

    const std::vector<std::uint8_t> played = recorded.Played();
    const auto firstSound = std::find_if(played.begin(), played.end(), [](std::uint8_t s) { return s != 128; });
    ASSERT_NE(firstSound, played.end());
    ASSERT_EQ((firstSound - played.begin()) % 882, 0) << "sound must begin at a half's start";
    std::uint8_t previousHalf = 0;
    std::vector<bool> heard(slices + 1);
    for (auto half = firstSound; played.end() - half >= 882; half += 882) {
        ASSERT_TRUE(std::all_of(half, half + 882, [&](std::uint8_t s) { return s == *half; }))
            << "torn half at sample " << (half - played.begin());
        ASSERT_GE(*half, previousHalf) << "halves out of order";
        previousHalf = *half;
        heard[*half] = true;
        if (*half == slices) break;  // after the last slice the device replays the loop
    }
    for (int slice = 1; slice <= slices; ++slice) EXPECT_TRUE(heard[slice]) << "slice " << slice << " never heard";
}

}  // namespace
