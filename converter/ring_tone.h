// Ring-tone text (RTTTL), "name:d=4,o=5,b=125:8c6,8d6,4e6,...", as the MIDI
// image a sequencer would have written for it, so that the table, the
// listing and the preview read it as they read any MIDI file: one track at
// 96 ticks per quarter note (a table unit is a sixteenth), the tune's name
// and tempo, and a note-on and a note-off for every note.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "converter/midi_image.h"

namespace melotab {

// The division of a ring tone's image: a whole note is 384 ticks, a
// thirty-second 12, a dotted thirty-second 18.
inline constexpr unsigned kRingToneDivision = 96;

// Reads the one line of ring-tone text in `text` (a byte order mark before
// it and blanks and a line end behind it are allowed) into `image`. Refuses a malformed
// line with the column and what was expected there, as a phrase that fits
// behind the file's name: "at column 17, expected an octave from 4 to 7,
// not "9""; `image` is then left as it was.
std::optional<std::string> ReadRingTone(std::string_view text, MidiImage& image);

}  // namespace melotab
