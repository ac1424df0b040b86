// The tones the speaker pin plays, found in its samples (44,100 a second,
// 128 while P1.2 is high, 110 while it is low) as they stream in.
//
// A tone is a run of pin periods of steady length lasting at least 20 ms.
// A period is the time between two edges of the same direction; every edge
// closes one. It is steady while it stays within 1 % of the run's average
// period, plus one sample: an edge is only seen at the next sample, so a
// measured period is the true one rounded to a whole sample either way. A
// run ends at the first period that differs, or after 20 ms without an
// edge. The frequency comes from the average period over the whole run, so
// it is finer than a sample.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vardek {

inline constexpr double toneSampleRate = 44100;
inline constexpr std::uint64_t shortestToneSamples = 882;  // 20 ms, also the longest gap between edges
inline constexpr double steadyPeriodTolerance = 0.01;      // of the average period

// The pin's level in a sample: between the low level (110) and the high one (128).
inline bool IsHighSample(std::uint8_t sample) { return sample >= 119; }

struct DetectedTone {
    double start = 0;      // seconds from the first sample fed
    double duration = 0;   // seconds
    double frequency = 0;  // Hz
};

// The equal-tempered note nearest a frequency, A4 = 440 Hz (MIDI key 69).
struct NearestNote {
    int key = 0;       // MIDI key; 60 is C4, middle C
    std::string name;  // "C#4", sharps for the black keys
    int cents = 0;     // how far the frequency lies above (+) or below the note, -50 to +50
};
NearestNote NearestNoteTo(double frequency);
std::string NoteName(int key);  // 60 is "C4", 61 "C#4"

// "E5 659.3 Hz +2 ct"
std::string ToneReadout(double frequency);

// Fed slice by slice with constant memory. Each tone is handed to the
// callback once it has ended; the one sounding now can be asked for.
class ToneDetector {
public:
    using ToneEnded = std::function<void(const DetectedTone&)>;
    explicit ToneDetector(ToneEnded onToneEnded);

    void Feed(std::span<const std::uint8_t> samples);
    // The end of the stream: a tone still sounding ends with it.
    void Finish();
    // Forgets the stream: the next sample fed is at time 0 again.
    void Restart();

    // The tone sounding at the end of what was fed, once it has lasted 20 ms;
    // its duration so far.
    std::optional<DetectedTone> Sounding() const;
    // Seconds fed since the start or the last Restart.
    double FedSeconds() const { return static_cast<double>(fed_) / toneSampleRate; }

private:
    // A run of edges, positions in samples. Edges 0, 2, 4 ... have the
    // direction of the first; the average period spans the last of them.
    struct Run {
        std::uint64_t first = 0;
        std::uint64_t beforeLast = 0;
        std::uint64_t last = 0;
        std::uint64_t lastOfFirstDirection = 0;
        std::uint64_t edges = 0;
        std::uint64_t Periods() const { return (edges - 1) / 2; }  // those between edges of the first direction
        double AveragePeriod() const;
        bool HasPeriod() const { return edges >= 3; }
    };

    void OnEdge(std::uint64_t at);
    void EndRun(std::uint64_t limit);
    bool IsSteady(std::uint64_t period) const;
    struct Extent {
        double start, end;
    };
    Extent RunExtent(std::uint64_t limit) const;
    std::optional<DetectedTone> RunTone(std::uint64_t limit) const;

    ToneEnded onToneEnded_;
    std::uint64_t fed_ = 0;
    std::optional<bool> level_;  // high or low, once a sample has been fed
    Run run_;
    double lastToneEnd_ = 0;  // in samples: a tone never starts before the one before it ended
};

}  // namespace vardek
