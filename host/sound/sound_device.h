// The looping sound buffer the run loop hands its halves to: 1,764 unsigned
// 8-bit mono samples at 44,100 Hz, played round and round, with a play
// position that can be read at any moment.
//
// The position is computed from a monotonic clock, so it moves smoothly (a
// sound server's callbacks come in bursts far wider than a hand-off window).
// The samples it passes are handed, in order, to a sink (the sound card);
// the sink's queue level trims the clock's rate, so over the long run the
// card sets the pace.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "host/sound/audio_format.h"

namespace vardek {

// Time on a monotonic clock, as a duration since its (arbitrary) epoch.
using ClockTime = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockTime Now() = 0;
    virtual void SleepUntil(ClockTime when) = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public Clock {
public:
    ClockTime Now() override;
    void SleepUntil(ClockTime when) override;
};

// Where the samples go once the play position has passed them.
class AudioSink {
public:
    struct QueueLevel {
        std::int64_t queued;  // samples handed over but not yet played
        std::int64_t target;  // the level the device steers towards
    };
    virtual ~AudioSink() = default;
    // False when the card has gone away and will take nothing more.
    [[nodiscard]] virtual bool Play(std::span<const std::uint8_t> samples) = 0;
    // The sink's backlog, or nothing when the sink keeps no pace of its own.
    virtual std::optional<QueueLevel> Level() = 0;
};

// The play position as a straight line: `basePlayed` samples at `baseTime`,
// then `rate` samples per second.
struct PlayTimeline {
    double basePlayed = 0;
    ClockTime baseTime{};
    double rate = loopSampleRate;

    double PlayedAt(ClockTime now) const;
    ClockTime TimeWhenPlayed(std::uint64_t samples) const;
};

// A PlayTimeline that one writer republishes now and then and any thread
// reads without a lock (a sequence lock: a reader retries while a new line
// is being published).
class PublishedTimeline {
public:
    void Publish(const PlayTimeline& timeline);
    // Calls `read` with a consistent timeline until no publication overlapped
    // the call, and returns its last result.
    template <typename Reader>
    auto Read(Reader read) const;

private:
    PlayTimeline LoadAcquire() const;

    std::atomic<std::uint32_t> sequence_{0};  // odd while a publication is under way
    std::atomic<double> basePlayed_{0};
    std::atomic<ClockTime::rep> baseTime_{0};
    std::atomic<double> rate_{loopSampleRate};
};

class SoundDevice {
public:
    // Starts playing at once: position 0 now, the loop holding silence (128).
    // Without a sink the device is silent: the position still runs in real
    // time and nothing is heard. With one, a thread feeds it every 20 ms.
    SoundDevice(Clock& clock, std::unique_ptr<AudioSink> sink);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Replaces the whole loop. Every sample the position has passed so far is
    // first handed to the sink as it was, so a half is never heard torn.
    void Write(std::span<const std::uint8_t, loopSamples> samples);
    // Makes the whole loop the level of the sample played last, so that the
    // sound holds still from the present position on, and returns that level.
    std::uint8_t HoldLastLevel();

    // Samples played since the device started; PlayedSamples() % loopSamples
    // is the play position in the loop. Lock-free, and never goes back.
    std::uint64_t PlayedSamples();
    std::uint32_t PlayPosition() { return static_cast<std::uint32_t>(PlayedSamples() % loopSamples); }

    // When, on the clock, PlayedSamples() reaches `samples` at the present rate.
    ClockTime TimeWhenPlayed(std::uint64_t samples) const;

    // Hands the passed samples to the sink and trims the rate by its queue.
    // The feeding thread calls this every 20 ms; tests may too.
    void Pump();

    // Silent from the start (no sink), or since the sink's card went away;
    // the position runs on by the clock either way.
    bool IsSilent() const { return !sink_ || lost_.load(std::memory_order_relaxed); }
    bool SinkLost() const { return lost_.load(std::memory_order_relaxed); }
    Clock& clock() { return clock_; }
    double rate() const;  // samples per second of the clock, near 44,100

private:
    // The ...Locked functions need mutex_.
    std::uint64_t PlayedAt(const PlayTimeline& timeline, ClockTime now);
    void CollectPassedLocked();  // the samples passed since the last call, into passed_
    void TrimRateLocked(const AudioSink::QueueLevel& level);
    void FeedUntilStopped();

    Clock& clock_;
    std::unique_ptr<AudioSink> sink_;
    std::atomic<bool> lost_{false};

    // Written under mutex_ only; read by anyone.
    PublishedTimeline timeline_;
    // The highest position reported so far: a reader whose clock reading
    // raced a rate change cannot report less than one before it.
    std::atomic<std::uint64_t> highestPlayed_{0};

    std::mutex mutex_;
    std::uint8_t loop_[loopSamples];
    double averageQueued_ = -1;         // smoothed sink queue level, -1 before the first reading
    std::uint64_t fed_ = 0;             // samples collected for the sink so far
    std::uint8_t lastPassed_ = 128;     // the last of them
    std::vector<std::uint8_t> passed_;  // collected, not yet handed to the sink

    std::mutex sinkMutex_;             // keeps the sink's calls in order; taken before mutex_
    std::vector<std::uint8_t> batch_;  // what Pump hands over, under sinkMutex_

    bool stopping_ = false;
    std::condition_variable stopSignal_;
    std::thread feeder_;
};

template <typename Reader>
auto PublishedTimeline::Read(Reader read) const {
    for (;;) {
        const std::uint32_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1) continue;
        auto result = read(LoadAcquire());
        if (sequence_.load(std::memory_order_relaxed) == before) return result;
    }
}

}  // namespace vardek
