// The pin record's clock in real time, for everything that shows or writes
// its changes with times: the VCD file and the logic analyzer's view.
#pragma once

#include <cstdint>

#include "core/machine_state.h"

namespace vardek {

// Nanoseconds per tick of the machine clock: a machine cycle (12 crystal
// periods) on the part, a step (970,200 a second) on the designed machine.
double NanosecondsPerClock(MachineModel model, std::uint32_t crystalHz);

}  // namespace vardek
