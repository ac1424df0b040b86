// Where a ring ends. The firmware is back at rest when, with the bell
// button let go, a whole second passes in which the speaker pin holds its
// level through every slice and every slice draws the charge of the
// second's first within 1 %: the current has settled, whether the part
// sleeps in power-down, idles between a timer's ticks or waits in a loop,
// and a breath between notes is too short to pass for it. The ring runs
// from the press to the start of that second; the resting current is the
// second's average.
#pragma once

#include <cstdint>
#include <optional>

#include "host/power/battery_life.h"
#include "host/power/supply_current.h"

namespace vardek {

class RestWatch {
public:
    static constexpr std::uint64_t restSlices = 50;  // a second of 20 ms slices
    static constexpr double settledShare = 0.01;

    // The button is down from slice `pressSlice` and up again from slice
    // `buttonUpSlice` on.
    RestWatch(std::uint64_t pressSlice, std::uint64_t buttonUpSlice, const SupplyCurrents& currents)
        : pressSlice_(pressSlice), buttonUpSlice_(buttonUpSlice), currents_(currents) {}

    // The next slice: the time it took in each state, and whether the
    // speaker pin held one level through it.
    void Slice(const StateSeconds& slice, bool speakerStill);

    // The ring and the rest, once the rest has lasted its second.
    const std::optional<RingMeasure>& Ring() const { return ring_; }

private:
    bool Settled(double charge) const;

    std::uint64_t pressSlice_;
    std::uint64_t buttonUpSlice_;
    SupplyCurrents currents_;
    std::uint64_t slices_ = 0;
    StateSeconds sincePress_;
    StateSeconds restStart_;  // the time from the press to the rest's first slice
    StateSeconds restTime_;
    std::uint64_t restSlicesSoFar_ = 0;
    double firstRestCharge_ = 0;
    std::optional<RingMeasure> ring_;
};

}  // namespace vardek
