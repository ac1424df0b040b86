// A speaker pin played by hand for tests: it toggles at exact (fractional)
// sample times, and sample k shows the level after every toggle at or
// before k, as the slices sample P1.2 (128 high, 110 low).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vardek {

// The pin's toggles over time, starting high.
class PinSignal {
public:
    static constexpr double samplesPerSecond = 44100;

    // Toggles at the tone's start and every half period after it; `duty` is
    // the share of each period spent after the first toggle's level.
    // `shortFirst` samples come off the first half period only, as when a
    // firmware starts its timer a little before it first toggles the pin.
    PinSignal& Tone(double hz, double seconds, double duty = 0.5, double shortFirst = 0) {
        const double period = samplesPerSecond / hz;
        const double until = end_ + seconds * samplesPerSecond;
        bool firstHalf = true;
        for (double at = end_; at < until; firstHalf = !firstHalf) {
            toggles_.push_back(at);
            at += period * (firstHalf ? duty : 1 - duty) - (at == end_ ? shortFirst : 0);
        }
        end_ = until;
        return *this;
    }
    // The pin set high, as the doorbell does for a rest, and left there.
    PinSignal& Rest(double seconds) {
        if (toggles_.size() % 2 == 1) toggles_.push_back(end_);
        end_ += seconds * samplesPerSecond;
        return *this;
    }
    // The pin left low after a tone.
    PinSignal& HoldLow(double seconds) {
        if (toggles_.size() % 2 == 0) toggles_.push_back(end_);
        end_ += seconds * samplesPerSecond;
        return *this;
    }
    // A frequency sliding evenly in pitch from `fromHz` to `toHz`.
    PinSignal& Glide(double fromHz, double toHz, double seconds) {
        const double start = end_;
        const double length = seconds * samplesPerSecond;
        for (double at = start; at < start + length;) {
            toggles_.push_back(at);
            const double hz = fromHz * std::pow(toHz / fromHz, (at - start) / length);
            at += samplesPerSecond / hz / 2;
        }
        end_ = start + length;
        return *this;
    }
    // Toggles at random intervals of `shortest` to `longest` samples.
    PinSignal& Noise(double seconds, double shortest, double longest) {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> interval(shortest, longest);
        for (double at = end_; at < end_ + seconds * samplesPerSecond; at += interval(random)) toggles_.push_back(at);
        end_ += seconds * samplesPerSecond;
        return *this;
    }

    // Sample k shows the level after every toggle at or before k.
    std::vector<std::uint8_t> Samples() const {
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(std::ceil(end_)));
        std::size_t next = 0;
        bool high = true;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            for (; next < toggles_.size() && toggles_[next] <= static_cast<double>(k); ++next) high = !high;
            samples[k] = high ? 128 : 110;
        }
        return samples;
    }

private:
    std::vector<double> toggles_;
    double end_ = 0;
};

}  // namespace vardek
