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

}  // namespace vardek
