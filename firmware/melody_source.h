// A melody written as text, the source the build turns into a MIDI file.
//
//   # Westminster quarters, first change
//   E5/4 D5/4 C5/4 G4/6 r/2 C5+E5/4
//
// Each word is NAME/LENGTH, LENGTH in sixteenths (one unit of the melody
// table). NAME is a note (letter, optional # or b, octave; C4 is middle C,
// MIDI key 60), "r" for a rest, or notes joined by "+" for a chord.
// "#" starts a comment that runs to the end of the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct MelodyStep {
    std::vector<int> keys;  // MIDI keys sounding together; empty for a rest
    int sixteenths = 0;
};

using Melody = std::vector<MelodyStep>;

// The melody, or one sentence naming the line and the word at fault.
std::variant<Melody, std::string> ParseMelody(std::string_view text);
std::variant<Melody, std::string> ReadMelodyFile(const std::filesystem::path& file);

// A Standard MIDI File of the melody: format 0, 96 ticks a quarter, 120
// quarters a minute, every note ended by its note-off.
std::vector<std::uint8_t> MelodyMidiBytes(const Melody& melody);

inline constexpr int melodyTicksPerSixteenth = 24;
