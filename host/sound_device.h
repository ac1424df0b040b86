// The looping sound buffer the run loop hands its halves to: 1,764 unsigned
// 8-bit mono samples at 44,100 Hz, played round and round, with a play
// position that can be read at any moment.
//
// The position is computed from a monotonic clock, so it moves smoothly (a
// sound server's callbacks come in bursts far wider than the 100-sample
// first-half window). The samples it passes are handed, in order, to a sink
// (the sound card); the sink's queue level trims the clock's rate, so over
// the long run the card sets the pace.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "audio_format.h"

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
    virtual void Play(std::span<const std::uint8_t> samples) = 0;
    // The sink's backlog, or nothing when the sink keeps no pace of its own.
    virtual std::optional<QueueLevel> Level() = 0;
};

class SoundDevice {
public:
    // Starts playing at once: position 0 now, the loop holding silence (128).
    // Without a sink the device is silent: the position still runs in real
    // time and nothing is heard. With one, a thread feeds it every few ms.
    SoundDevice(Clock& clock, std::unique_ptr<AudioSink> sink);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Replaces the whole loop. Every sample the position has passed so far is
    // first handed to the sink as it was, so a half is never heard torn.
    void Write(std::span<const std::uint8_t, loopSamples> samples);

    // Samples played since the device started; PlayedSamples() % loopSamples
    // is the play position in the loop.
    std::uint64_t PlayedSamples();
    std::uint32_t PlayPosition() { return static_cast<std::uint32_t>(PlayedSamples() % loopSamples); }

    // When, on the clock, PlayedSamples() reaches `samples` at the present rate.
    ClockTime TimeWhenPlayed(std::uint64_t samples);

    // Hands the passed samples to the sink and trims the rate by its queue.
    // The feeding thread calls this every few ms; tests may too.
    void Pump();

    bool IsSilent() const { return !sink_; }
    Clock& clock() { return clock_; }
    double rate();  // samples per second of the clock, near 44,100

private:
    // The ...Locked functions need mutex_.
    double PlayedAt(ClockTime now) const;
    std::uint64_t PlayedLocked();
    void CollectPassedLocked();  // the samples passed since the last call, into passed_
    void TrimRateLocked(const AudioSink::QueueLevel& level);
    void FeedUntilStopped();

    Clock& clock_;
    std::unique_ptr<AudioSink> sink_;

    std::mutex mutex_;
    std::uint8_t loop_[loopSamples];
    // Position = basePlayed_ + (now - baseTime_) * rate_ / 1 s.
    double basePlayed_ = 0;
    ClockTime baseTime_{};
    double rate_ = loopSampleRate;
    double averageQueued_ = -1;         // smoothed sink queue level, -1 before the first reading
    std::uint64_t fed_ = 0;             // samples collected for the sink so far
    std::vector<std::uint8_t> passed_;  // collected, not yet handed to the sink

    std::mutex sinkMutex_;             // keeps the sink's calls in order; taken before mutex_
    std::vector<std::uint8_t> batch_;  // what Pump hands over, under sinkMutex_

    bool stopping_ = false;
    std::condition_variable stopSignal_;
    std::thread feeder_;
};
