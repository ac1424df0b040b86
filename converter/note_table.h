// The firmware's note period table: 255 timer periods, one per
// equal-tempered semitone upward from middle C.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

namespace melotab {

inline constexpr int kNotePeriodEntries = 255;

// The table's values, entry 1 (middle C) first: the integer part of
// 50000 / f. The firmware takes entry n as the half period of note index n
// in tens of timer counts.
std::array<std::uint32_t, kNotePeriodEntries> NotePeriodTable();

// Writes the table (always the same 1,092 bytes) to `out`.
void WriteNotePeriodTable(std::ostream& out);

}  // namespace melotab
