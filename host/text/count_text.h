// Counts in decimal as people read them: digits grouped by threes with
// commas ("150,846,696"), the grouping a C locale's number format lacks.
#pragma once

#include <cstdint>
#include <string>

namespace vardek {

std::string CountText(std::uint64_t count);

}  // namespace vardek
