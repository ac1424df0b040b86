#include "converter/melody_analysis.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "converter/melody_table.h"
#include "converter/midi_walker.h"
#include "converter/note_table.h"

namespace melotab {

namespace {

constexpr double kTimerCountsPerSecond = 970200.0;

// Counts the note-on events of a track.
class NoteCounter final : public MidiNoteHandler {
public:
    int count = 0;
    void onNoteOn(std::int32_t, std::uint8_t) override { ++count; }
    void onNoteOff(std::int32_t, std::uint8_t) override {}
};

std::string NoteOrRestName(const MelodyStretch& stretch)
{
    return stretch.rest ? "Rest" : NoteName(stretch.key);
}

// "1 note", "3 notes".
std::string CountText(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string UnitsText(int units)
{
    return units == 0 ? "none" : std::to_string(units);
}

// Why the splitting rules give a stretch fewer units than it lasted.
const char* ShorteningReason(const MelodyStretch& stretch)
{
    if (stretch.ending == MelodyStretch::Ending::OwnNoteOff)
        return "each 8 units play as 7";
    if (stretch.units < 16)
        return "8 to 15 units before a note-on lose 8";
    return "16 or more units before a note-on lose 8 and play each further 8 as 7";
}

// The ticks a note sounds in the table; one still sounding at the end has
// no entry.
std::uint64_t SoundingTicks(const MelodyStretch& stretch)
{
    if (stretch.ending == MelodyStretch::Ending::EndOfTrack)
        return 0;
    return static_cast<std::uint64_t>(stretch.endTick - stretch.startTick);
}

// A note cut at the very tick it started: one of a chord's earlier notes,
// or one that the chord rule dropped.
bool IsChordNote(const MelodyStretch& stretch)
{
    return !stretch.rest && stretch.ending == MelodyStretch::Ending::NextNoteOn && stretch.endTick == stretch.startTick;
}

// Warnings up to the listed number, and a count of those beyond it, so that
// a crafted file cannot fill memory with them.
class WarningList {
public:
    void add(MelodyWarning::Kind kind, std::string text)
    {
        if (listed_.size() < kMaxListedWarnings)
            listed_.push_back({kind, std::move(text)});
        else
            ++unlisted_;
    }

    // Appends `more` behind these, still up to the listed number.
    void append(const WarningList& more)
    {
        for (const MelodyWarning& warning : more.listed_)
            add(warning.kind, warning.text);
        unlisted_ += more.unlisted_;
    }

    // The listed warnings, and one that counts the others if there are any.
    std::vector<MelodyWarning> take()
    {
        std::vector<MelodyWarning> warnings = std::move(listed_);
        if (unlisted_ != 0)
            warnings.push_back({MelodyWarning::Kind::MoreNotListed,
                                "... and " + CountText(unlisted_, "more warning.", "more warnings.")});
        return warnings;
    }

private:
    std::vector<MelodyWarning> listed_;
    std::uint64_t unlisted_ = 0;
};

// Follows the table's rules as they run and keeps the entries, the sizes
// and the warnings.
class TableAnalyser final : public MelodyTableListener {
public:
    TableAnalyser(MelodyAnalysis& analysis) : analysis_(analysis) {}

    void onEntry(MelodyEntry entry) override
    {
        ++analysis_.entryCount;
        analysis_.totalUnits += static_cast<std::uint64_t>(entry.units());
        unitsInStretch_ += entry.units();
        if (analysis_.entries.size() < kMaxKeptEntries)
            analysis_.entries.push_back({entry.units(), entry.noteIndex()});
        if (const int index = entry.noteIndex(); index != 0) {
            if (analysis_.lowestNoteIndex == 0 || index < analysis_.lowestNoteIndex)
                analysis_.lowestNoteIndex = index;
            analysis_.highestNoteIndex = std::max(analysis_.highestNoteIndex, index);
        }
    }

    void onStretch(const MelodyStretch& stretch) override
    {
        const int played = unitsInStretch_;
        unitsInStretch_ = 0;
        if (!stretch.rest) {
            ++notesOfKey_[stretch.key];
            analysis_.keyUse.add(stretch.fileKey, SoundingTicks(stretch));
        }
        if (chord_ && stretch.endTick != chord_->tick)
            flushChord();
        if (IsChordNote(stretch)) {
            noteChordMember(stretch);
        } else if (stretch.ending == MelodyStretch::Ending::EndOfTrack) {
            addTimed(MelodyWarning::Kind::NoNoteOff,
                     NoteName(stretch.key) + " at tick " + std::to_string(stretch.startTick) +
                         " has no note-off before the end of the track: it is left out.");
        } else if (stretch.units == 0) {
            addTimed(MelodyWarning::Kind::ShorterThanUnit,
                     NoteName(stretch.key) + " at tick " + std::to_string(stretch.startTick) + " lasts " +
                         std::to_string(stretch.endTick - stretch.startTick) + " ticks, less than one unit (" +
                         std::to_string(analysis_.timeUnit) + " ticks): it is left out.");
        } else if (played < stretch.units) {
            addTimed(MelodyWarning::Kind::LengthShortened,
                     NoteOrRestName(stretch) + " at tick " + std::to_string(stretch.startTick) + ": " +
                         std::to_string(stretch.units) + " units in the file, " + UnitsText(played) +
                         " in the table (" + ShorteningReason(stretch) + ").");
        }
    }

    // Adds the warnings in the order they are listed: those about the file
    // first, then those of the walk, then `trackWarnings`.
    void finish(const WarningList& fileWarnings, const WarningList& trackWarnings)
    {
        flushChord();
        WarningList all = fileWarnings;
        all.append(foldedKeyWarnings());
        all.append(timed_);
        all.append(trackWarnings);
        analysis_.warnings = all.take();
    }

private:
    // The notes that start at one tick: all but the last are cut at once.
    struct Chord {
        std::int32_t tick = 0;
        std::vector<std::uint8_t> namedKeys;  // the first notes cut, in the order they were cut
        std::uint64_t notes = 0;              // all of them, the one that stays included
        std::uint8_t sounding = 0;            // the note that stays
    };

    void noteChordMember(const MelodyStretch& stretch)
    {
        if (!chord_)
            chord_ = Chord{stretch.endTick, {}, 1, 0};
        if (chord_->namedKeys.size() < kMaxNamedChordNotes)
            chord_->namedKeys.push_back(stretch.key);
        ++chord_->notes;
        chord_->sounding = stretch.nextKey;
    }

    // "C4 E4 G4", or the first notes and "... and 12 more notes".
    static std::string ChordNotesText(const Chord& chord)
    {
        std::vector<std::uint8_t> named = chord.namedKeys;
        if (named.size() < kMaxNamedChordNotes)
            named.push_back(chord.sounding);
        std::string names;
        for (const std::uint8_t key : named) {
            if (!names.empty())
                names += ' ';
            names += NoteName(key);
        }
        if (const std::uint64_t unnamed = chord.notes - named.size(); unnamed != 0)
            names += " ... and " + CountText(unnamed, "more note", "more notes");
        return names;
    }

    void flushChord()
    {
        if (!chord_)
            return;
        addTimed(MelodyWarning::Kind::ChordReduced, "Chord at tick " + std::to_string(chord_->tick) + " (" +
                                                        ChordNotesText(*chord_) + "): only " +
                                                        NoteName(chord_->sounding) + " sounds.");
        chord_.reset();
    }

    void addTimed(MelodyWarning::Kind kind, std::string text) { timed_.add(kind, std::move(text)); }

    WarningList foldedKeyWarnings() const
    {
        WarningList warnings;
        for (std::size_t key = 0; key < notesOfKey_.size(); ++key) {
            const int count = notesOfKey_[key];
            if (count == 0 || (key >= kLowestTableKey && key <= kHighestTableKey))
                continue;
            const int folded = KeyOfNoteIndex(NoteIndex(static_cast<std::uint8_t>(key)));
            warnings.add(MelodyWarning::Kind::KeyFolded,
                         "Key " + std::to_string(key) + " (" + NoteName(static_cast<int>(key)) +
                             ") is outside keys 60-89 (C4-F6): folded to " + std::to_string(folded) + " (" +
                             NoteName(folded) + "), " + CountText(count, "note", "notes") + ".");
        }
        return warnings;
    }

    MelodyAnalysis& analysis_;
    int unitsInStretch_ = 0;
    std::array<int, 256> notesOfKey_{};
    std::optional<Chord> chord_;
    WarningList timed_;
};

// A file cut off part way (a download or a copy that stopped) still walks
// up to the cut, but loses the notes behind it.
WarningList CutShortWarnings(const std::vector<MidiTrackSpan>& spans)
{
    WarningList warnings;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const MidiTrackSpan& span = spans[i];
        if (!span.cutShort())
            continue;
        const std::uint64_t present = span.end - span.begin;
        warnings.add(MelodyWarning::Kind::TrackCutShort,
                     "Track " + std::to_string(i + 1) + " is cut short: its header claims " +
                         CountText(span.declaredLength, "byte", "bytes") + ", " + std::to_string(present) +
                         (present == 1 ? " is there." : " are there."));
    }
    return warnings;
}

WarningList TrackWarnings(const MelodyAnalysis& analysis)
{
    WarningList warnings;
    for (const MidiTrackSummary& track : analysis.tracks) {
        if (track.number == analysis.convertedTrack || track.noteCount == 0)
            continue;
        warnings.add(MelodyWarning::Kind::TrackNotConverted, "Track " + std::to_string(track.number) + " holds " +
                                                                 CountText(track.noteCount, "note", "notes") +
                                                                 " but is not converted: the table takes one track.");
    }
    return warnings;
}

// Seconds with up to three decimals, no trailing zeros: "9.5", "2.125", "16".
std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string trimmed = text;
    trimmed.erase(trimmed.find_last_not_of('0') + 1);
    if (trimmed.back() == '.')
        trimmed.pop_back();
    return trimmed;
}

std::string NoteWithFrequency(int noteIndex)
{
    char frequency[32];
    std::snprintf(frequency, sizeof frequency, "%.1f", NoteIndexFrequency(noteIndex));
    return NoteName(KeyOfNoteIndex(noteIndex)) + " (" + frequency + " Hz)";
}

}  // namespace

MelodyAnalysis AnalyseMelody(const MidiImage& image, int track, MelodyRules rules)
{
    MelodyAnalysis analysis;
    if (MidiImageProblem(image, track))
        return analysis;
    const MidiWalker walker(image, track);
    analysis.division = MidiDivision(image);
    analysis.timeUnit = walker.timeUnit();
    analysis.convertedTrack = walker.trackNumber();
    analysis.transpose = rules.transpose;
    const std::vector<MidiTrackSpan> spans = FindMidiTracks(image);
    int number = 0;
    for (const MidiTrackSpan& span : spans) {
        NoteCounter counter;
        WalkMidiTrack(image, span, counter);
        analysis.tracks.push_back({++number, counter.count});
    }
    TableAnalyser analyser(analysis);
    BuildMelodyTable(image, track, analyser, rules);
    analyser.finish(CutShortWarnings(spans), TrackWarnings(analysis));
    return analysis;
}

std::string NoteName(int key)
{
    static const char* const kPitchNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (key < 0 || key > 127)
        return "key " + std::to_string(key);
    return kPitchNames[key % 12] + std::to_string(key / 12 - 1);
}

double NoteIndexFrequency(int noteIndex)
{
    if (noteIndex < 1 || noteIndex > kNotePeriodEntries)
        return 0;
    const std::uint32_t halfPeriodTens = NotePeriodTable()[static_cast<std::size_t>(noteIndex) - 1];
    return halfPeriodTens == 0 ? 0 : kTimerCountsPerSecond / (20.0 * halfPeriodTens);
}

std::string TableSizeLine(const MelodyAnalysis& analysis)
{
    return "Melody table: " + std::to_string(analysis.tableBytes()) + " bytes (" +
           CountText(analysis.entryCount, "entry", "entries") + " and the end mark), " +
           SecondsText(analysis.seconds()) + " s";
}

std::string RoomLine(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room)
{
    if (!room)
        return "Demo doorbell: its room is not known (this melotab was built without the firmware)";
    const auto free = static_cast<std::int64_t>(room->free());
    const auto bytes = static_cast<std::int64_t>(analysis.tableBytes());
    if (bytes > free)
        return "Demo doorbell: the table does not fit, " +
               CountText(static_cast<std::uint64_t>(bytes - free), "byte", "bytes") + " too large for the " +
               std::to_string(free) + " free";
    return "Demo doorbell: " + std::to_string(free - bytes) + " of " + std::to_string(free) +
           " bytes free after the table";
}

std::string RoomOriginLine(const ProgramRoom& room)
{
    return "The demo doorbell's code and note table take " + std::to_string(room.codeBytes) + " of its " +
           std::to_string(room.programBytes) + " bytes of program memory, leaving " + std::to_string(room.free()) +
           " for the melody table.";
}

std::string NoteRangeLine(const MelodyAnalysis& analysis)
{
    if (analysis.lowestNoteIndex == 0)
        return "Notes: none";
    return "Notes: " + NoteWithFrequency(analysis.lowestNoteIndex) + " to " +
           NoteWithFrequency(analysis.highestNoteIndex);
}

std::string TrackLine(const MelodyAnalysis& analysis, const MidiTrackSummary& track)
{
    return "Track " + std::to_string(track.number) + ": " + CountText(track.noteCount, "note", "notes") +
           (track.number == analysis.convertedTrack ? ", converted" : "");
}

std::string DivisionLine(const MelodyAnalysis& analysis)
{
    return "Division: " + std::to_string(analysis.division) + " ticks per quarter note, a unit of " +
           std::to_string(analysis.timeUnit) + " ticks";
}

std::string FitLine(const MelodyAnalysis& analysis)
{
    const KeyUse& use = analysis.keyUse;
    const int fit = use.fittingTranspose();
    return "Fit: --transpose " + std::to_string(fit) + " (" + std::to_string(use.foldedNotes(fit)) + " of " +
           CountText(use.notes(), "note", "notes") + " folded; " + std::to_string(use.foldedNotes(analysis.transpose)) +
           " as converted)";
}

std::string FoldedByShiftLine(const MelodyAnalysis& analysis)
{
    const KeyUse& use = analysis.keyUse;
    std::vector<int> shifts;
    for (int octaves = -kTransposeLimit; octaves <= kTransposeLimit; octaves += 12)
        shifts.push_back(octaves);
    // The fit's own shift, where it is not whole octaves, in its place.
    if (const int fit = use.fittingTranspose(); fit % 12 != 0)
        shifts.insert(std::upper_bound(shifts.begin(), shifts.end(), fit), fit);
    std::string text = "Notes folded by transposition:";
    for (std::size_t i = 0; i < shifts.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::to_string(shifts[i]) + ": " + std::to_string(use.foldedNotes(shifts[i]));
    return text;
}

std::string MelodyInfoText(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room)
{
    std::string text = DivisionLine(analysis) + "\n";
    for (const MidiTrackSummary& track : analysis.tracks)
        text += TrackLine(analysis, track) + "\n";
    text += TableSizeLine(analysis) + "\n" + RoomLine(analysis, room) + "\n";
    if (room)
        text += "  " + RoomOriginLine(*room) + "\n";
    text += NoteRangeLine(analysis) + "\n";
    text += FitLine(analysis) + "\n  " + FoldedByShiftLine(analysis) + "\n";
    text += analysis.warnings.empty() ? "Warnings: none\n" : "Warnings:\n";
    for (const MelodyWarning& warning : analysis.warnings)
        text += "  " + warning.text + "\n";
    return text;
}

}  // namespace melotab
