// The sound device: a smooth play position, halves handed on whole while a
// feeding thread reads the loop, and a clock trimmed by the sink's queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include <SDL.h>

#include "host/sound/hand_off.h"
#include "tests/host/host_fixture.h"
#include "host/sound/sdl_audio_sink.h"
#include "host/sound/sound_device.h"

namespace vardek {

namespace {

// A sink whose queue level the test chooses; with `bursty` it swings between
// empty and four times its target, as a sound server's queue does.
class ChosenLevelSink final : public AudioSink {
public:
    explicit ChosenLevelSink(std::int64_t queued, bool bursty = false) : queued_(queued), bursty_(bursty) {}
    bool Play(std::span<const std::uint8_t>) override { return true; }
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
    // Each reading is bracketed by clock readings before and after it, so a
    // test thread that the system puts aside anywhere in between still knows
    // the span in which the device read its clock.
    struct Reading {
        ClockTime before;
        std::uint64_t played;
        ClockTime after;
    };
    const auto read = [&] {
        const ClockTime before = clock.Now();
        const std::uint64_t played = device.PlayedSamples();
        return Reading{before, played, clock.Now()};
    };
    const Reading first = read();
    Reading previous = first;
    std::uint64_t largestUnexplainedStep = 0;
    while (previous.after - first.before < std::chrono::milliseconds(300)) {
        const Reading now = read();
        ASSERT_GE(now.played, previous.played) << "the position never goes back";
        const double explained =
            std::chrono::duration<double>(now.after - previous.before).count() * loopSampleRate * 1.006;
        const double unexplained = static_cast<double>(now.played - previous.played) - explained;
        largestUnexplainedStep =
            std::max(largestUnexplainedStep, static_cast<std::uint64_t>(std::max(0.0, unexplained)));
        previous = now;
    }
    EXPECT_LE(largestUnexplainedStep, 1u);
    // Over the whole run the rate stays within the trim of 44,100 a second.
    const auto seconds = [](ClockTime span) { return std::chrono::duration<double>(span).count(); };
    const double played = static_cast<double>(previous.played - first.played);
    EXPECT_GE(played, seconds(previous.before - first.after) * loopSampleRate * 0.994 - 1);
    EXPECT_LE(played, seconds(previous.after - first.before) * loopSampleRate * 1.006 + 1);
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

// Halves handed over in their windows while the feeding thread reads the
// loop (ThreadSanitizer sees the writer and the reader never race). The
// test moves the clock, so what is heard follows from the rhythm alone:
// silence in the first half, then slice after slice, and where one slice
// comes a whole cycle late the device plays the loop it holds once more.
TEST(SoundDeviceTest, HalvesWrittenInTheirWindowsAreHeardWholeAndInOrder) {
    ManualClock clock;
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink& recorded = *sink;
    SoundDevice device(clock, std::move(sink));
    std::array<std::uint8_t, loopSamples> loop;
    loop.fill(128);
    constexpr int slices = 40;
    constexpr int lateSlice = 20;  // its work takes a whole extra cycle
    bool firstHalf = true;
    for (int slice = 1; slice <= slices; ++slice) {
        firstHalf = !firstHalf;
        std::fill_n(loop.begin() + (firstHalf ? 0 : 882), 882, static_cast<std::uint8_t>(slice));
        if (slice == lateSlice) clock.SetPlayed(device.PlayedSamples() + loopSamples);
        WaitForHandOffWindow(device, firstHalf);
        device.Write(loop);
    }
    clock.SetPlayed(device.PlayedSamples() + loopSamples);
    device.Pump();

    std::vector<std::uint8_t> expected = {128};  // the first half, before any slice
    for (int slice = 1; slice < lateSlice; ++slice) expected.push_back(static_cast<std::uint8_t>(slice));
    expected.insert(expected.end(), {lateSlice - 2, lateSlice - 1});  // the loop once more
    for (int slice = lateSlice; slice <= slices; ++slice) expected.push_back(static_cast<std::uint8_t>(slice));

    const std::vector<std::uint8_t> played = recorded.Played();
    ASSERT_GE(played.size(), expected.size() * 882);
    std::vector<std::uint8_t> halves;  // what each half played held, in order
    for (std::size_t half = 0; half < expected.size(); ++half) {
        const auto from = played.begin() + static_cast<std::ptrdiff_t>(half * 882);
        ASSERT_TRUE(std::all_of(from, from + 882, [&](std::uint8_t s) { return s == *from; }))
            << "torn half at sample " << half * 882;
        halves.push_back(*from);
    }
    EXPECT_EQ(halves, expected);
}

// After a stall longer than a second (the machine suspended, say) only the
// last loop is handed on, so that the delay does not grow by the stall;
// a shorter one is caught up whole.
TEST(SoundDeviceTest, AfterALongStallOnlyTheLastLoopIsCaughtUp) {
    struct StallCase {
        const char* name;
        std::uint64_t stall;  // samples the position moves while nothing is fed
        std::uint64_t heard;  // samples the sink then gets
    };
    const StallCase cases[] = {{"half a second", 22050 + 100, 22050 + 100}, {"two seconds", 88200 + 100, loopSamples}};
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        auto sink = std::make_unique<RecordingSink>();
        RecordingSink& recorded = *sink;
        SoundDevice device(clock, std::move(sink));
        std::array<std::uint8_t, loopSamples> loop;
        for (std::size_t i = 0; i < loop.size(); ++i) loop[i] = static_cast<std::uint8_t>(i % 251);
        device.Write(loop);
        clock.SetPlayed(c.stall);
        device.Pump();

        const std::vector<std::uint8_t> played = recorded.Played();
        ASSERT_EQ(played.size(), c.heard);
        // In play order, ending at the position the device has reached.
        const std::uint64_t firstHeard = c.stall - c.heard;
        for (std::size_t i = 0; i < played.size(); ++i) {
            ASSERT_EQ(played[i], loop[(firstHeard + i) % loopSamples]) << "sample " << i;
        }
    }
}

// A sink whose card goes away after its first batch.
class VanishingSink final : public AudioSink {
public:
    bool Play(std::span<const std::uint8_t>) override { return ++plays == 1; }
    std::optional<QueueLevel> Level() override { return std::nullopt; }
    std::atomic<int> plays{0};
};

TEST(SoundDeviceTest, ACardThatGoesAwayLeavesTheDeviceSilentAndItsClockRunning) {
    ManualClock clock;
    auto sink = std::make_unique<VanishingSink>();
    VanishingSink& vanishing = *sink;
    SoundDevice device(clock, std::move(sink));
    ASSERT_FALSE(device.IsSilent());
    for (std::uint64_t played = 441; played <= 4410; played += 441) {
        clock.SetPlayed(played);
        device.Pump();
        EXPECT_EQ(device.PlayedSamples(), played) << "the position runs on by the clock";
    }
    EXPECT_TRUE(device.SinkLost());
    EXPECT_TRUE(device.IsSilent());
    EXPECT_EQ(vanishing.plays.load(), 2) << "nothing more is handed to a card that has gone";
}

// SDL's own results: a device closed under the sink (as when the card is
// unplugged) is reported, not taken for an empty queue.
TEST(SdlAudioSinkTest, ADeviceClosedUnderTheSinkIsReportedGone) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<AudioSink> sink = OpenSdlAudioSink();
    ASSERT_NE(sink, nullptr);
    const std::array<std::uint8_t, 441> samples{};
    EXPECT_TRUE(sink->Play(samples));
    EXPECT_TRUE(sink->Level().has_value());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);  // closes every open device
    EXPECT_FALSE(sink->Play(samples));
    EXPECT_FALSE(sink->Level().has_value());
}

}  // namespace

}  // namespace vardek
