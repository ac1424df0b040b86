// What a melody table holds and what the conversion lost on the way: the
// entries as the doorbell plays them, the file's tracks, the table's size
// and length, and the warnings a doorbell author needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/melody_fit.h"
#include "converter/melody_table.h"
#include "converter/midi_image.h"

namespace melotab {

// One entry as the firmware reads it: 1-7 units of 125 ms, and the note
// index (0 a rest, 1-30 the note of MIDI key index + 59).
struct TableEntry {
    int units = 0;
    int noteIndex = 0;
};

inline constexpr double kSecondsPerUnit = 0.125;
// The table's end mark 0xff and the byte the writer puts behind it.
inline constexpr int kTableTrailerBytes = 2;

struct MidiTrackSummary {
    int number = 0;     // counting from 1
    int noteCount = 0;  // note-on events
};

struct MelodyWarning {
    enum class Kind {
        TrackCutShort,      // a track that the file ends inside
        KeyFolded,          // a key outside 60-89, played in another octave
        LengthShortened,    // a note or rest the splitting rules shorten or drop
        ShorterThanUnit,    // a note of less than one unit: no entry
        ChordReduced,       // notes starting together: only the last sounds
        NoNoteOff,          // a note still sounding at the end: no entry
        TrackNotConverted,  // a track with notes that the table leaves out
        MoreNotListed,      // the count of warnings beyond the listed ones
    };
    Kind kind;
    std::string text;  // one sentence
};

struct MelodyAnalysis {
    unsigned division = 0;
    int timeUnit = 0;  // ticks
    std::vector<MidiTrackSummary> tracks;
    int convertedTrack = 0;  // 0 when nothing was walked
    int transpose = 0;       // the semitones the table's notes were moved by
    KeyUse keyUse;           // the table's notes by the file's keys, for fitting

    // The table's entries in order, at most kMaxKeptEntries of them; the
    // counts below cover all.
    std::vector<TableEntry> entries;
    std::uint64_t entryCount = 0;
    std::uint64_t totalUnits = 0;
    int lowestNoteIndex = 0;  // 0 when the table holds no note
    int highestNoteIndex = 0;
    std::vector<MelodyWarning> warnings;

    std::uint64_t tableBytes() const { return entryCount + kTableTrailerBytes; }
    double seconds() const { return static_cast<double>(totalUnits) * kSecondsPerUnit; }
    bool holdsEveryEntry() const { return entries.size() == entryCount; }
};

// Far more than the 2 KiB doorbell can hold; keeps a crafted file from
// filling memory with entries.
inline constexpr std::size_t kMaxKeptEntries = 1 << 16;
inline constexpr std::size_t kMaxListedWarnings = 200;
// The notes a chord's warning names; the rest it counts.
inline constexpr std::size_t kMaxNamedChordNotes = 16;

// The table of the chosen track (0 = the first with notes), made by `rules`,
// and what it lost. An image that cannot be converted gives an analysis with
// no tracks.
MelodyAnalysis AnalyseMelody(const MidiImage& image, int track = 0, MelodyRules rules = {});

// "C4" for key 60, "F#5" for 78; "key 200" beyond 127.
std::string NoteName(int key);
// The MIDI key the firmware sounds for a note index (1-30).
inline int KeyOfNoteIndex(int noteIndex)
{
    return noteIndex + 59;
}
// What the firmware sounds for a note index: 970,200 / (20 x its period).
double NoteIndexFrequency(int noteIndex);

// A firmware's program memory and how much of it the firmware's own code
// and note table take; the rest is room for the melody table.
struct ProgramRoom {
    int programBytes = 0;
    int codeBytes = 0;
    int free() const { return programBytes - codeBytes; }
};

// The lines that describe an analysis in words, for the dialog and for
// melotab --info: "Melody table: 21 bytes (19 entries), 9.5 s" and so on.
std::string TableSizeLine(const MelodyAnalysis& analysis);
std::string RoomLine(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room);
// How the room was measured: "its code and note table take 606 of its ...".
std::string RoomOriginLine(const ProgramRoom& room);
std::string NoteRangeLine(const MelodyAnalysis& analysis);
std::string TrackLine(const MelodyAnalysis& analysis, const MidiTrackSummary& track);
std::string DivisionLine(const MelodyAnalysis& analysis);
// "Fit: --transpose 12 (0 of 4 notes folded; 1 as converted)".
std::string FitLine(const MelodyAnalysis& analysis);
// How many notes each whole-octave shift, and the fit's own, still folds.
std::string FoldedByShiftLine(const MelodyAnalysis& analysis);

// All of it, a line each, the warnings last: what melotab --info prints.
std::string MelodyInfoText(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room);

}  // namespace melotab
