// The firmware's melody table: one byte per note or rest, a 3-bit duration
// in units of timeUnit and a 5-bit note index, as a C initialiser list.
#pragma once

#include <cstdint>
#include <ostream>

#include "converter/midi_image.h"

namespace melotab {

// The firmware's note index (1-30) of a MIDI key: keys below middle C keep
// their pitch class in 60-71, keys above 89 theirs in 77-88.
int NoteIndex(std::uint8_t key);

// Which note of notes that start at one tick the table keeps.
enum class ChordRule {
    Last,     // the one whose note-on comes last in the file
    Highest,  // the highest key
    Lowest,   // the lowest key
};

// How the table plays the walk's notes. With the defaults it is the table
// the firmware has always been given.
struct MelodyRules {
    int transpose = 0;  // semitones added to every key, kTransposeLimit at most either way
    ChordRule chords = ChordRule::Last;
};

inline constexpr int kTransposeLimit = 48;

// `key` moved by `semitones`; a key that would leave 0-255 stays in it by
// whole octaves, which the note index folds by pitch class anyway.
std::uint8_t TransposedKey(std::uint8_t key, int semitones);

// One entry of the table: the byte, and whether its text has the capital
// prefix "0X" (which the firmware's compiler reads like "0x").
struct MelodyEntry {
    std::uint8_t value = 0;
    bool capitalPrefix = false;

    int units() const { return value >> 5; }
    int noteIndex() const { return value & 0x1F; }
};

// A note or a rest as the table's rules closed it. `units` is the length
// the rules split into entries; the entries came just before.
struct MelodyStretch {
    enum class Ending {
        OwnNoteOff,  // a note ended by its note-off
        NextNoteOn,  // a note cut by the next note-on, or the silence before it
        EndOfTrack,  // a note still sounding at the end: it gets no entry
    };
    bool rest = false;
    std::uint8_t key = 0;      // the note's MIDI key as the table plays it (transposed)
    std::uint8_t fileKey = 0;  // the key the file gives
    std::int32_t startTick = 0;
    std::int32_t endTick = 0;  // for EndOfTrack: the last note event's tick
    int units = 0;
    Ending ending = Ending::OwnNoteOff;
    std::uint8_t nextKey = 0;  // with NextNoteOn: the key of the note that sounds on (transposed)
};

// What the table's rules make of a walk, in the order they make it.
class MelodyTableListener {
public:
    virtual ~MelodyTableListener() = default;
    virtual void onEntry(MelodyEntry entry) = 0;
    virtual void onStretch(const MelodyStretch&) {}
};

// Walks the chosen track (see MidiWalker) by the table's rules and tells
// `listener` every entry and every note and rest closed. A chord note that
// `rules` drops is told as a note cut at its own start, followed by the
// note that sounds on.
void BuildMelodyTable(const MidiImage& image, int track, MelodyTableListener& listener, MelodyRules rules = {});

// Writes the table of the chosen track to `out`.
void WriteMelodyTable(const MidiImage& image, std::ostream& out, int track = 0, MelodyRules rules = {});

}  // namespace melotab
