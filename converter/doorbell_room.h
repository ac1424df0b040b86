// The room the demo doorbell firmware leaves for a melody table in its
// 2 KiB of program memory, as measured when the firmware was built.
#pragma once

#include <optional>

#include "melody_analysis.h"

// Nothing in a build without the firmware.
std::optional<ProgramRoom> DemoDoorbellRoom();
