#include "host/sound/sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vardek {

namespace {

constexpr double nanosPerSecond = 1e9;
// The feeding thread's cadence: a fraction of the sink's queue (2,048 samples,
// 46 ms, or more, which SDL's callback takes 512 at a time), so the queue never
// runs dry, and seldom enough that its wake-ups cost next to nothing.
constexpr auto feedInterval = std::chrono::milliseconds(20);
// The clock may run this much fast or slow to follow the sound card.
constexpr double maxTrim = 0.005;
// Trim per unit of relative queue error (queue twice its target: -0.5 %).
constexpr double trimGain = 0.005;
// Smoothing of the queue level, which a sound server drains in bursts.
constexpr double queueSmoothing = 0.01;
// After a stall (machine suspended, say) no more than this is caught up.
constexpr std::uint64_t maxBacklog = 25 * loopSamples;  // one second

}  // namespace

ClockTime SteadyClock::Now() { return std::chrono::steady_clock::now().time_since_epoch(); }

void SteadyClock::SleepUntil(ClockTime when) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(when)));
}

double PlayTimeline::PlayedAt(ClockTime now) const {
    const double elapsed = static_cast<double>((now - baseTime).count());
    return basePlayed + std::max(0.0, elapsed) * rate / nanosPerSecond;
}

ClockTime PlayTimeline::TimeWhenPlayed(std::uint64_t samples) const {
    const double ahead = static_cast<double>(samples) - basePlayed;
    return baseTime + ClockTime(static_cast<ClockTime::rep>(std::ceil(ahead * nanosPerSecond / rate)));
}

// The data are atomics too, so that a reader overlapping a publication reads
// stale or mixed values (and then retries) instead of racing. Each data
// store is a release after the odd count, each data load an acquire before
// the second count: a reader that sees any new value sees the count moved.
void PublishedTimeline::Publish(const PlayTimeline& timeline) {
    const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    basePlayed_.store(timeline.basePlayed, std::memory_order_release);
    baseTime_.store(timeline.baseTime.count(), std::memory_order_release);
    rate_.store(timeline.rate, std::memory_order_release);
    sequence_.store(sequence + 2, std::memory_order_release);
}

PlayTimeline PublishedTimeline::LoadAcquire() const {
    const double basePlayed = basePlayed_.load(std::memory_order_acquire);
    const ClockTime baseTime(baseTime_.load(std::memory_order_acquire));
    return {basePlayed, baseTime, rate_.load(std::memory_order_acquire)};
}

SoundDevice::SoundDevice(Clock& clock, std::unique_ptr<AudioSink> sink) : clock_(clock), sink_(std::move(sink)) {
    std::memset(loop_, 128, sizeof loop_);
    timeline_.Publish({0, clock_.Now(), loopSampleRate});
    passed_.reserve(maxBacklog);
    batch_.reserve(maxBacklog);
    if (sink_) feeder_ = std::thread([this] { FeedUntilStopped(); });
}

SoundDevice::~SoundDevice() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    if (feeder_.joinable()) feeder_.join();
}

std::uint64_t SoundDevice::PlayedAt(const PlayTimeline& timeline, ClockTime now) {
    const auto played = static_cast<std::uint64_t>(timeline.PlayedAt(now));
    std::uint64_t highest = highestPlayed_.load(std::memory_order_relaxed);
    while (highest < played && !highestPlayed_.compare_exchange_weak(highest, played, std::memory_order_relaxed)) {}
    return std::max(highest, played);
}

// The clock is read inside the sequence check, so a reading is never paired
// with a timeline published after it.
std::uint64_t SoundDevice::PlayedSamples() {
    const auto [line, now] = timeline_.Read([this](const PlayTimeline& read) { return std::pair(read, clock_.Now()); });
    return PlayedAt(line, now);
}

ClockTime SoundDevice::TimeWhenPlayed(std::uint64_t samples) const {
    return timeline_.Read([samples](const PlayTimeline& line) { return line.TimeWhenPlayed(samples); });
}

double SoundDevice::rate() const {
    return timeline_.Read([](const PlayTimeline& line) { return line.rate; });
}

void SoundDevice::Write(std::span<const std::uint8_t, loopSamples> samples) {
    std::lock_guard lock(mutex_);
    CollectPassedLocked();
    std::memcpy(loop_, samples.data(), loopSamples);
}

// Under the loop's lock, so the position cannot pass a sample between the
// reading of the level and the filling. The level is the one collected last,
// not the loop's: a hand-off may have just replaced the half played last.
std::uint8_t SoundDevice::HoldLastLevel() {
    std::lock_guard lock(mutex_);
    CollectPassedLocked();
    const std::uint8_t level = lastPassed_;
    std::memset(loop_, level, loopSamples);
    return level;
}

// Only this side talks to the sink, and never under the loop's lock: a sound
// server that holds its own lock for a while cannot hold up the run loop.
void SoundDevice::Pump() {
    std::lock_guard sinkLock(sinkMutex_);
    {
        std::lock_guard lock(mutex_);
        CollectPassedLocked();
        batch_.swap(passed_);
    }
    if (IsSilent()) {
        batch_.clear();
        return;
    }
    const bool played = batch_.empty() || sink_->Play(batch_);
    batch_.clear();
    if (!played) {
        // The clock goes on alone, as for a device that never had a sink.
        lost_.store(true, std::memory_order_relaxed);
        return;
    }
    if (const auto level = sink_->Level()) {
        std::lock_guard lock(mutex_);
        TrimRateLocked(*level);
    }
}

void SoundDevice::CollectPassedLocked() {
    const std::uint64_t played = PlayedSamples();
    if (IsSilent()) {
        if (played > fed_) lastPassed_ = loop_[(played - 1) % loopSamples];
        fed_ = played;
        return;
    }
    if (played - fed_ + passed_.size() > maxBacklog) {
        passed_.clear();
        fed_ = played - loopSamples;
    }
    while (fed_ < played) {
        const auto from = static_cast<std::size_t>(fed_ % loopSamples);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(played - fed_, loopSamples - from));
        passed_.insert(passed_.end(), loop_ + from, loop_ + from + count);
        lastPassed_ = loop_[from + count - 1];
        fed_ += count;
    }
}

// Steers the clock so that the sink's queue stays near its target: a growing
// queue means the card plays slower than the clock runs.
void SoundDevice::TrimRateLocked(const AudioSink::QueueLevel& level) {
    if (level.target <= 0) return;
    const auto queued = static_cast<double>(level.queued);
    averageQueued_ = averageQueued_ < 0 ? queued : averageQueued_ + queueSmoothing * (queued - averageQueued_);
    const double error = (averageQueued_ - static_cast<double>(level.target)) / static_cast<double>(level.target);
    const double trim = std::clamp(-trimGain * error, -maxTrim, maxTrim);
    // Rebase so that the position stays continuous across the rate change.
    const ClockTime now = clock_.Now();
    const PlayTimeline current = timeline_.Read([](const PlayTimeline& line) { return line; });
    timeline_.Publish({current.PlayedAt(now), now, loopSampleRate * (1.0 + trim)});
}

void SoundDevice::FeedUntilStopped() {
    std::unique_lock lock(mutex_);
    while (!stopSignal_.wait_for(lock, feedInterval, [this] { return stopping_; })) {
        lock.unlock();
        Pump();
        lock.lock();
    }
}

}  // namespace vardek
