// A readable listing of the note events: one line per note-on, pause and
// note-off, stamped with its tick.
#pragma once

#include <ostream>

#include "converter/midi_image.h"

namespace melotab {

// Writes the listing of the chosen track (see MidiWalker) to `out`.
void WriteEventListing(const MidiImage& image, std::ostream& out, int track = 0);

}  // namespace melotab
