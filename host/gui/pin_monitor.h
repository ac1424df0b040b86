// What the window knows of the speaker pin: the run loop's slices, drained
// from its feed on a timer of the window's own (the loop never waits for
// it), the last moments of the pin for the scope, the tone sounding now and
// the tones heard since the bell was last pressed, for the note roll.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "host/run/slice_feed.h"
#include "host/sound/tone_detector.h"

namespace vardek {

// A tone on the program's time line: seconds since the first slice.
struct HeardTone {
    double start = 0;
    double duration = 0;
    double frequency = 0;
    double end() const { return start + duration; }
};

class PinMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int pollMilliseconds = 20;                          // at most 50 updates a second
    static constexpr std::size_t historySamples = 16 * samplesPerSlice;  // 320 ms
    static constexpr std::size_t mostRollTones = 4096;

    explicit PinMonitor(SliceFeed& feed, QObject* parent = nullptr);

    // Takes what the feed holds now; the timer calls it.
    void Poll();

    // The pin's last samples, oldest first, at most historySamples; the last
    // one ends at Now().
    const std::deque<std::uint8_t>& History() const { return history_; }
    // Seconds since the first slice, at the end of the last slice taken.
    double Now() const { return now_; }

    std::optional<HeardTone> Sounding() const { return sounding_; }
    // Since the last press or restart, oldest first; the one sounding is not
    // among them until it ends.
    const std::deque<HeardTone>& RollTones() const { return rollTones_; }
    // When the roll began: the last press or restart, seconds since the first slice.
    double RollStart() const { return rollStart_; }

signals:
    // New slices were taken.
    void updated();

private:
    void Take(const FedSlice& slice);
    void StartRoll(double at);
    void OnToneEnded(const DetectedTone& tone);
    HeardTone OnTimeLine(const DetectedTone& tone) const;

    SliceFeed& feed_;
    QTimer timer_;
    ToneDetector detector_;
    double detectorOrigin_ = 0;  // the program time of the detector's time 0
    std::optional<std::uint64_t> nextIndex_;
    std::deque<std::uint8_t> history_;
    double now_ = 0;
    std::optional<HeardTone> sounding_;
    std::deque<HeardTone> rollTones_;
    double rollStart_ = 0;
};

}  // namespace vardek
