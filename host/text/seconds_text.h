// Times as vardek writes them: seconds to the microsecond, "0.125300", the
// resolution of a machine cycle at 12 MHz.
#pragma once

#include <string>

namespace vardek {

std::string SecondsText(double seconds);

}  // namespace vardek
