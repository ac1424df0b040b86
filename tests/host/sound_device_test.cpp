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

// Between two readings the position moves by what the time between them
// explains, never by a burst: the reader may be descheduled, the position
// may not jump. Read back to back, that is a small fraction of a sample.
TEST(SoundDeviceTest, PlayPositionAdvancesSmoothlyWithTheClock) {
    SteadyClock clock;
    SoundDevice device(clock, std::make_unique<ChosenLevelSink>(0, true));
    const ClockTime start = clock.Now();
    ClockTime previousBefore = start;
    std::uint64_t previous = device.PlayedSamples();
    std::uint64_t largestUnexplainedStep = 0;
    while (clock.Now() - start < std::chrono::milliseconds(300)) {
        // The device read its clock somewhere between `before` and `after`.
        const ClockTime before = clock.Now();
        const std::uint64_t played = device.PlayedSamples();
        const ClockTime after = clock.Now();
        ASSERT_GE(played, previous) << "the position never goes back";
        const double explained = std::chrono::duration<double>(after - previousBefore).count() * loopSampleRate * 1.006;
        const double unexplained = static_cast<double>(played - previous) - explained;
        largestUnexplainedStep =
            std::max(largestUnexplainedStep, static_cast<std::uint64_t>(std::max(0.0, unexplained)));
        previous = played;
        previousBefore = before;
    }
    EXPECT_LE(largestUnexplainedStep, 1u);
    const double seconds = std::chrono::duration<double>(clock.Now() - start).count();
    EXPECT_NEAR(static_cast<double>(previous), seconds * loopSampleRate, 0.006 * seconds * loopSampleRate + 2);
}

struct TrimCase {
    const char* name;
    std::int64_t queued;
    double lowestRate;
    double highestRate;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name << ", " << c.queued << " samples queued"; }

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

INSTANTIATE_TEST_SUITE_P(
    QueueLevels, RateTrimTest,
    ::testing::Values(TrimCase{"EmptyQueueRunsFast", 0, 44100.5, 44100 * 1.005},
                      TrimCase{"QueueAtTargetRunsAtTheRate", ChosenLevelSink::target, 44099.99, 44100.01},
                      TrimCase{"FullQueueRunsSlow", 4 * ChosenLevelSink::target, 44100 * 0.995, 44099.5}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The real run loop's rhythm against the real clock while the feeding thread
// reads the loop: every half is heard whole, in order (and ThreadSanitizer
// sees the writer and the reader never race). A wake-up that comes late on a
// busy machine misses a window; the device then replays the loop as it
// stands, so a half may repeat what was heard two halves before.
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
    std::vector<std::uint8_t> halves;  // what each half played held, in order
    std::vector<bool> heard(slices + 1);
    for (auto half = firstSound; played.end() - half >= 882; half += 882) {
        ASSERT_TRUE(std::all_of(half, half + 882, [&](std::uint8_t s) { return s == *half; }))
            << "torn half at sample " << (half - played.begin());
        const bool isNew = halves.empty() || *half > *std::max_element(halves.begin(), halves.end());
        const bool isReplay = halves.size() >= 2 && *half == halves[halves.size() - 2];
        ASSERT_TRUE(isNew || isReplay) << "half " << int(*half) << " out of order";
        halves.push_back(*half);
        heard[*half] = true;
        if (*half == slices) break;  // after the last slice the device replays the loop
    }
    for (int slice = 1; slice <= slices; ++slice) EXPECT_TRUE(heard[slice]) << "slice " << slice << " never heard";
}

}  // namespace
