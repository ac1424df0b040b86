// The part's time in each state as the core counts it, in seconds, and the
// report a render prints of it (--power).
#pragma once

#include <cstdint>
#include <string>

#include "core/power.h"
#include "host/power/supply_current.h"

namespace vardek {

// Machine cycles of 12 crystal periods each.
StateSeconds SecondsInStates(const TimeInStates& cycles, std::uint32_t crystalHz);

// The state the part spent most of `time` in; running on a tie.
PowerState LongestState(const StateSeconds& time);

// Two lines: "running 0.512374 s, idle 9.487626 s, power-down 0.000000 s"
// and "charge 8.54 mAs over 10.000000 s, average 854 µA".
std::string PowerReportText(const StateSeconds& time, const SupplyCurrents& currents);

// The charge drawn since power-on as the part's counts of cycles grow, for
// a window that looks now and then: each look charges the cycles since the
// last at the crystal and currents of that moment, so that a crystal
// changed while the part runs counts each stretch at its own current.
class ChargeCounter {
public:
    // `now`: the core's counts since power-on. Counts below the last
    // look's mean a power-on since: the count starts afresh.
    void Count(const TimeInStates& now, std::uint32_t crystalHz, const SupplyCurrents& currents);
    // Over the time counted; 0 before any.
    double AverageMilliamps() const { return seconds_ > 0 ? milliampSeconds_ / seconds_ : 0; }
    double Seconds() const { return seconds_; }

private:
    TimeInStates counted_;
    double milliampSeconds_ = 0;
    double seconds_ = 0;
};

}  // namespace vardek
