// The firmware's melody table: one byte per note or rest, a 3-bit duration
// in units of timeUnit and a 5-bit note index, as a C initialiser list.
#pragma once

#include <cstdint>
#include <ostream>

#include "midi_image.h"

// The firmware's note index (1-30) of a MIDI key: keys below middle C keep
// their pitch class in 60-71, keys above 89 theirs in 77-88.
int NoteIndex(std::uint8_t key);

// Writes the table of the chosen track (see MidiWalker) to `out`.
void WriteMelodyTable(const MidiImage& image, std::ostream& out, int track = 0);
