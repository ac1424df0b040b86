// The room the demo doorbell firmware leaves for a melody table in its
// 2 KiB of program memory, as measured when the firmware was built.
#pragma once

#include <optional>

#include "converter/melody_analysis.h"

namespace melotab {

// Nothing in a build without the firmware.
std::optional<ProgramRoom> DemoDoorbellRoom();

}  // namespace melotab
