#include "host/sound/tone_detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vardek {

namespace {

// A measured period is the true one rounded to a whole sample either way.
constexpr double samplingUncertainty = 1.0;

constexpr int a4Key = 69;
constexpr double a4Frequency = 440;
constexpr std::array<const char*, 12> pitchNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

std::string NoteName(int key) {
    const int pitch = ((key % 12) + 12) % 12;
    const int octave = (key - pitch) / 12 - 1;  // key 60 is C4
    return std::string(pitchNames[static_cast<std::size_t>(pitch)]) + std::to_string(octave);
}

NearestNote NearestNoteTo(double frequency) {
    const double exactKey = a4Key + 12 * std::log2(frequency / a4Frequency);
    const int key = static_cast<int>(std::lround(exactKey));
    return {key, NoteName(key), static_cast<int>(std::lround(100 * (exactKey - key)))};
}

std::string ToneReadout(double frequency) {
    const NearestNote note = NearestNoteTo(frequency);
    char text[64];
    std::snprintf(text, sizeof text, "%s %.1f Hz %+d ct", note.name.c_str(), frequency, note.cents);
    return text;
}

ToneDetector::ToneDetector(ToneEnded onToneEnded) : onToneEnded_(std::move(onToneEnded)) {}

double ToneDetector::Run::AveragePeriod() const {
    return static_cast<double>(lastOfFirstDirection - first) / static_cast<double>(Periods());
}

void ToneDetector::Feed(std::span<const std::uint8_t> samples) {
    for (const std::uint8_t sample : samples) {
        const bool high = IsHighSample(sample);
        if (level_ && *level_ != high) OnEdge(fed_);
        level_ = high;
        ++fed_;
    }
    if (run_.edges > 0 && fed_ - run_.last >= shortestToneSamples) EndRun(run_.last + shortestToneSamples);
}

void ToneDetector::Finish() {
    if (run_.edges > 0) EndRun(std::min(fed_, run_.last + shortestToneSamples));
}

void ToneDetector::Restart() {
    fed_ = 0;
    level_.reset();
    run_ = Run{};
    lastToneEnd_ = 0;
}

std::optional<DetectedTone> ToneDetector::Sounding() const { return RunTone(fed_); }

void ToneDetector::OnEdge(std::uint64_t at) {
    if (run_.edges > 0 && at - run_.last >= shortestToneSamples) EndRun(run_.last + shortestToneSamples);
    if (run_.edges == 0) {
        run_ = Run{at, at, at, at, 1};
        return;
    }
    if (!IsSteady(at - run_.beforeLast)) {
        const Run broken = run_;
        EndRun(at);
        if (broken.edges == 3) {
            // Its only period ran from an edge of what came before: the
            // run starts again one edge later, with this edge's period.
            run_ = Run{broken.beforeLast, broken.last, at, at, 3};
        } else {
            // The edge before this one may be the first of the next tone.
            run_ = Run{broken.last, broken.last, at, broken.last, 2};
        }
        return;
    }
    run_.beforeLast = run_.last;
    run_.last = at;
    if (run_.edges % 2 == 0) run_.lastOfFirstDirection = at;  // the new edge's index is run_.edges
    ++run_.edges;
}

bool ToneDetector::IsSteady(std::uint64_t period) const {
    if (!run_.HasPeriod()) return true;  // the first period sets the length
    // Both the period and the average are uncertain by the sampling: the
    // period by a sample, the average of n periods by a sample over n.
    const double average = run_.AveragePeriod();
    const double uncertainty = samplingUncertainty * (1 + 1 / static_cast<double>(run_.Periods()));
    return std::abs(static_cast<double>(period) - average) <= steadyPeriodTolerance * average + uncertainty;
}

// The run's sound starts at its first edge, but not before the tone before
// it ended, and ends half a period after its last edge, but not past
// `limit`: the edge that broke the run, or the end of the stream. In samples.
ToneDetector::Extent ToneDetector::RunExtent(std::uint64_t limit) const {
    const double start = std::max(static_cast<double>(run_.first), lastToneEnd_);
    const double end = std::min(static_cast<double>(run_.last) + run_.AveragePeriod() / 2, static_cast<double>(limit));
    return {start, end};
}

std::optional<DetectedTone> ToneDetector::RunTone(std::uint64_t limit) const {
    if (!run_.HasPeriod()) return std::nullopt;
    const Extent extent = RunExtent(limit);
    if (extent.end - extent.start < static_cast<double>(shortestToneSamples)) return std::nullopt;
    return DetectedTone{extent.start / toneSampleRate, (extent.end - extent.start) / toneSampleRate,
                        toneSampleRate / run_.AveragePeriod()};
}

void ToneDetector::EndRun(std::uint64_t limit) {
    if (const auto tone = RunTone(limit)) {
        lastToneEnd_ = RunExtent(limit).end;
        onToneEnded_(*tone);
    }
    run_ = Run{};
}

}  // namespace vardek
