#include "melody_analysis.h"

#include <array>
#include <cstdio>

#include "melody_table.h"
#include "midi_walker.h"
#include "note_table.h"

namespace {

constexpr int kLowestTableKey = 60;
constexpr int kHighestTableKey = 89;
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

// A note cut at the very tick it started: one of a chord's earlier notes.
bool IsChordNote(const MelodyStretch& stretch)
{
    return !stretch.rest && stretch.ending == MelodyStretch::Ending::NextNoteOn && stretch.endTick == stretch.startTick;
}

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
        if (!stretch.rest)
            ++notesOfKey_[stretch.key];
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

    // Adds the warnings that cover the whole walk, in the order they are listed.
    void finish(const std::vector<MelodyWarning>& trackWarnings)
    {
        flushChord();
        std::vector<MelodyWarning> all = foldedKeyWarnings();
        all.insert(all.end(), timed_.begin(), timed_.end());
        all.insert(all.end(), trackWarnings.begin(), trackWarnings.end());
        std::uint64_t unlisted = unlistedTimed_;
        for (MelodyWarning& warning : all) {
            if (analysis_.warnings.size() < kMaxListedWarnings)
                analysis_.warnings.push_back(std::move(warning));
            else
                ++unlisted;
        }
        if (unlisted != 0)
            analysis_.warnings.push_back(
                {MelodyWarning::Kind::MoreNotListed, "... and " + std::to_string(unlisted) + " more warnings."});
    }

private:
    struct Chord {
        std::int32_t tick = 0;
        std::vector<std::uint8_t> keys;  // the notes cut, in the order they were cut
        std::uint8_t sounding = 0;       // the note that stays
    };

    void noteChordMember(const MelodyStretch& stretch)
    {
        if (!chord_)
            chord_ = Chord{stretch.endTick, {}, 0};
        chord_->keys.push_back(stretch.key);
        chord_->sounding = stretch.nextKey;
    }

    void flushChord()
    {
        if (!chord_)
            return;
        std::string names;
        for (const std::uint8_t key : chord_->keys)
            names += NoteName(key) + ' ';
        names += NoteName(chord_->sounding);
        addTimed(MelodyWarning::Kind::ChordReduced, "Chord at tick " + std::to_string(chord_->tick) + " (" + names +
                                                        "): only " + NoteName(chord_->sounding) + " sounds.");
        chord_.reset();
    }

    void addTimed(MelodyWarning::Kind kind, std::string text)
    {
        if (timed_.size() < kMaxListedWarnings)
            timed_.push_back({kind, std::move(text)});
        else
            ++unlistedTimed_;
    }

    std::vector<MelodyWarning> foldedKeyWarnings() const
    {
        std::vector<MelodyWarning> warnings;
        for (std::size_t key = 0; key < notesOfKey_.size(); ++key) {
            const int count = notesOfKey_[key];
            if (count == 0 || (key >= kLowestTableKey && key <= kHighestTableKey))
                continue;
            const int folded = KeyOfNoteIndex(NoteIndex(static_cast<std::uint8_t>(key)));
            warnings.push_back(
                {MelodyWarning::Kind::KeyFolded, "Key " + std::to_string(key) + " (" + NoteName(static_cast<int>(key)) +
                                                     ") is outside keys 60-89 (C4-F6): folded to " +
                                                     std::to_string(folded) + " (" + NoteName(folded) + "), " +
                                                     std::to_string(count) + (count == 1 ? " note." : " notes.")});
        }
        return warnings;
    }

    MelodyAnalysis& analysis_;
    int unitsInStretch_ = 0;
    std::array<int, 256> notesOfKey_{};
    std::optional<Chord> chord_;
    std::vector<MelodyWarning> timed_;
    std::uint64_t unlistedTimed_ = 0;
};

std::vector<MelodyWarning> TrackWarnings(const MelodyAnalysis& analysis)
{
    std::vector<MelodyWarning> warnings;
    for (const MidiTrackSummary& track : analysis.tracks) {
        if (track.number == analysis.convertedTrack || track.noteCount == 0)
            continue;
        warnings.push_back({MelodyWarning::Kind::TrackNotConverted,
                            "Track " + std::to_string(track.number) + " holds " + std::to_string(track.noteCount) +
                                (track.noteCount == 1 ? " note" : " notes") +
                                " but is not converted: the table takes one track."});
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

MelodyAnalysis AnalyseMelody(const MidiImage& image, int track)
{
    MelodyAnalysis analysis;
    if (MidiImageProblem(image, track))
        return analysis;
    const MidiWalker walker(image, track);
    analysis.division = MidiDivision(image);
    analysis.timeUnit = walker.timeUnit();
    analysis.convertedTrack = walker.trackNumber();
    int number = 0;
    for (const MidiTrackSpan& span : FindMidiTracks(image)) {
        NoteCounter counter;
        WalkMidiTrack(image, span, counter);
        analysis.tracks.push_back({++number, counter.count});
    }
    TableAnalyser analyser(analysis);
    BuildMelodyTable(image, track, analyser);
    analyser.finish(TrackWarnings(analysis));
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
    return "Melody table: " + std::to_string(analysis.tableBytes()) + " bytes (" + std::to_string(analysis.entryCount) +
           (analysis.entryCount == 1 ? " entry" : " entries") + " and the end mark), " +
           SecondsText(analysis.seconds()) + " s";
}

std::string RoomLine(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room)
{
    if (!room)
        return "Demo doorbell: its room is not known (this melotab was built without the firmware)";
    const auto free = static_cast<std::int64_t>(room->free());
    const auto bytes = static_cast<std::int64_t>(analysis.tableBytes());
    if (bytes > free)
        return "Demo doorbell: the table does not fit, " + std::to_string(bytes - free) +
               (bytes - free == 1 ? " byte" : " bytes") + " too large for the " + std::to_string(free) + " free";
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
    return "Track " + std::to_string(track.number) + ": " + std::to_string(track.noteCount) +
           (track.noteCount == 1 ? " note" : " notes") + (track.number == analysis.convertedTrack ? ", converted" : "");
}

std::string DivisionLine(const MelodyAnalysis& analysis)
{
    return "Division: " + std::to_string(analysis.division) + " ticks per quarter note, a unit of " +
           std::to_string(analysis.timeUnit) + " ticks";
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
    text += analysis.warnings.empty() ? "Warnings: none\n" : "Warnings:\n";
    for (const MelodyWarning& warning : analysis.warnings)
        text += "  " + warning.text + "\n";
    return text;
}
