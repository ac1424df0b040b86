// The firmware's note period table: 255 timer periods, one per
// equal-tempered semitone upward from middle C.
#pragma once

#include <ostream>

// Writes the table (always the same 1,092 bytes) to `out`.
void WriteNotePeriodTable(std::ostream& out);
