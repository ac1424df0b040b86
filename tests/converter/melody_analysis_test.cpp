// The analysis of a melody table: its entries, sizes and notes as the table
// writer makes them, and the warnings, each on a fixture that triggers it.
#include "converter/melody_analysis.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "converter/melody_preview.h"
#include "converter/melody_table.h"
#include "tools/midi_builder/midi_builder.h"

namespace melotab {

using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;
using Kind = MelodyWarning::Kind;

namespace {

MidiImage Image(const std::vector<MidiTrackBuilder>& tracks, std::uint16_t division = 96)
{
    return MidiImage{MidiFileBytes(division, tracks)};
}

// The entries of the written table text, read back as the firmware reads them.
std::vector<std::pair<int, int>> EntriesOfTheTableText(const MidiImage& image)
{
    std::ostringstream out;
    WriteMelodyTable(image, out);
    std::string text = out.str();
    text = text.substr(8, text.find("\n0xff,0x01, \n") - 8);  // behind the header, before the trailer
    std::vector<std::pair<int, int>> entries;
    std::istringstream values(text);
    std::string value;
    while (std::getline(values, value, ','))
        if (value.find_first_not_of("\n") != std::string::npos) {
            const int byte = std::stoi(value, nullptr, 16);
            entries.emplace_back(byte >> 5, byte & 0x1F);
        }
    return entries;
}

std::vector<std::pair<int, int>> EntriesOf(const MelodyAnalysis& analysis)
{
    std::vector<std::pair<int, int>> entries;
    for (const TableEntry& entry : analysis.entries)
        entries.emplace_back(entry.units, entry.noteIndex);
    return entries;
}

std::vector<Kind> KindsOf(const MelodyAnalysis& analysis)
{
    std::vector<Kind> kinds;
    for (const MelodyWarning& warning : analysis.warnings)
        kinds.push_back(warning.kind);
    return kinds;
}

TEST(MelodyAnalysis, WorkedExampleEntriesSizesAndNotes)
{
    MidiTrackBuilder track;
    track.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
    const MelodyAnalysis analysis = AnalyseMelody(Image({track}));
    // 0x81, 0x83, 0x80, 0Xe5: C4 and D4 for 4 units, a rest of 4, E4 as one piece of 7.
    EXPECT_EQ(EntriesOf(analysis), (std::vector<std::pair<int, int>>{{4, 1}, {4, 3}, {4, 0}, {7, 5}}));
    EXPECT_EQ(analysis.entryCount, 4u);
    EXPECT_EQ(analysis.tableBytes(), 6u);
    EXPECT_EQ(analysis.totalUnits, 19u);
    EXPECT_DOUBLE_EQ(analysis.seconds(), 2.375);
    EXPECT_EQ(analysis.lowestNoteIndex, 1);
    EXPECT_EQ(analysis.highestNoteIndex, 5);
    EXPECT_EQ(analysis.division, 96u);
    EXPECT_EQ(analysis.timeUnit, 24);
    ASSERT_EQ(analysis.tracks.size(), 1u);
    EXPECT_EQ(analysis.tracks[0].noteCount, 3);
    EXPECT_EQ(analysis.convertedTrack, 1);
    // E4 of 8 units ended by its note-off plays as a piece of 7.
    ASSERT_EQ(KindsOf(analysis), std::vector<Kind>{Kind::LengthShortened});
    EXPECT_EQ(analysis.warnings[0].text,
              "E4 at tick 288: 8 units in the file, 7 in the table (each 8 units play as 7).");
}

// Whatever the rules do, the analysis holds the entries the table's text holds.
TEST(MelodyAnalysis, EntriesAreThoseOfTheWrittenTable)
{
    MidiTrackBuilder overlapping, longNotes, chords;
    overlapping.noteOn(0, 60).noteOn(200, 62).noteOff(230, 60).noteOff(500, 62).noteOn(900, 64).endOfTrack(1200);
    longNotes.note(0, 24 * 20, 72).note(24 * 37, 24 * 60, 74).noteOn(24 * 70, 76).noteOn(24 * 95, 77).endOfTrack(3000);
    chords.noteOn(0, 60).noteOn(0, 64).noteOn(0, 67).noteOff(96, 60).noteOff(96, 64).noteOff(96, 67).endOfTrack(96);
    for (const MidiTrackBuilder* track : {&overlapping, &longNotes, &chords}) {
        const MidiImage image = Image({*track});
        EXPECT_EQ(EntriesOf(AnalyseMelody(image)), EntriesOfTheTableText(image));
    }
}

struct WarningCase {
    const char* name;
    MidiImage image;
    std::vector<Kind> kinds;
    std::vector<std::string> texts;  // each warning's text, in order
};

std::vector<WarningCase> WarningCases()
{
    MidiTrackBuilder folded, cutShort, cutAway, longCut, shortNote, chord, unended, rest;
    folded.note(0, 24, 48).note(24, 48, 100).note(48, 72, 48).note(72, 96, 89).endOfTrack(96);
    cutShort.noteOn(0, 60).noteOn(24 * 12, 62).noteOff(24 * 13, 62).endOfTrack(400);
    cutAway.noteOn(0, 60).noteOn(24 * 8, 62).noteOff(24 * 9, 62).endOfTrack(400);
    longCut.noteOn(0, 60).noteOn(24 * 20, 62).noteOff(24 * 21, 62).endOfTrack(600);
    shortNote.note(0, 10, 60).note(24, 48, 62).endOfTrack(48);
    chord.noteOn(0, 60).noteOn(0, 64).noteOn(0, 67).noteOff(96, 60).noteOff(96, 64).noteOff(96, 67).endOfTrack(96);
    unended.note(0, 24, 60).noteOn(48, 64).endOfTrack(96);
    rest.note(0, 24, 60).note(24 * 11, 24 * 12, 62).endOfTrack(300);
    MidiTrackBuilder first, second, third;
    first.note(0, 24, 60).endOfTrack(24);
    second.endOfTrack(0);
    third.note(0, 24, 62).note(24, 48, 64).endOfTrack(48);
    MidiTrackBuilder plain;
    plain.note(0, 96, 60).note(96, 144, 62).endOfTrack(144);
    return {
        {"KeysOutsideTheTable",
         Image({folded}),
         {Kind::KeyFolded, Kind::KeyFolded},
         {"Key 48 (C3) is outside keys 60-89 (C4-F6): folded to 60 (C4), 2 notes.",
          "Key 100 (E7) is outside keys 60-89 (C4-F6): folded to 88 (E6), 1 note."}},
        {"NoteOf8To15UnitsCutByTheNextNoteOn",
         Image({cutShort}),
         {Kind::LengthShortened},
         {"C4 at tick 0: 12 units in the file, 4 in the table (8 to 15 units before a note-on lose 8)."}},
        {"NoteOf8UnitsCutByTheNextNoteOnIsDropped",
         Image({cutAway}),
         {Kind::LengthShortened},
         {"C4 at tick 0: 8 units in the file, none in the table (8 to 15 units before a note-on lose 8)."}},
        {"LongNoteCutByTheNextNoteOn",
         Image({longCut}),
         {Kind::LengthShortened},
         {"C4 at tick 0: 20 units in the file, 11 in the table (16 or more units before a note-on lose 8 and play "
          "each further 8 as 7)."}},
        {"RestOf8To15Units",
         Image({rest}),
         {Kind::LengthShortened},
         {"Rest at tick 24: 10 units in the file, 2 in the table (8 to 15 units before a note-on lose 8)."}},
        {"NoteShorterThanAUnit",
         Image({shortNote}),
         {Kind::ShorterThanUnit},
         {"C4 at tick 0 lasts 10 ticks, less than one unit (24 ticks): it is left out."}},
        {"ChordReducedToItsLastNote",
         Image({chord}),
         {Kind::ChordReduced},
         {"Chord at tick 0 (C4 E4 G4): only G4 sounds."}},
        {"NoteWithoutNoteOff",
         Image({unended}),
         {Kind::NoNoteOff},
         {"E4 at tick 48 has no note-off before the end of the track: it is left out."}},
        {"TracksWithNotesNotConverted",
         Image({first, second, third}),
         {Kind::TrackNotConverted},
         {"Track 3 holds 2 notes but is not converted: the table takes one track."}},
        {"PlainMelodyHasNone", Image({plain}), {}, {}},
    };
}

TEST(MelodyAnalysis, EachWarningOnAFixtureThatTriggersIt)
{
    for (const WarningCase& c : WarningCases()) {
        SCOPED_TRACE(c.name);
        const MelodyAnalysis analysis = AnalyseMelody(c.image);
        EXPECT_EQ(KindsOf(analysis), c.kinds);
        for (std::size_t i = 0; i < std::min(c.texts.size(), analysis.warnings.size()); ++i)
            EXPECT_EQ(analysis.warnings[i].text, c.texts[i]);
    }
}

// The worked example's file cut off 4 bytes into its track (a download that
// stopped): the walk goes up to the cut, and the warning comes first however
// many others the notes before it give.
TEST(MelodyAnalysis, ATrackCutShortIsTheFirstWarning)
{
    MidiTrackBuilder worked;
    worked.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
    std::vector<std::uint8_t> bytes = MidiFileBytes(96, {worked});
    bytes.resize(22 + 4);  // the header, the track's header and its first note-on
    const MelodyAnalysis cut = AnalyseMelody(MidiImage{bytes});
    EXPECT_EQ(KindsOf(cut), (std::vector<Kind>{Kind::TrackCutShort, Kind::NoNoteOff}));
    EXPECT_EQ(cut.warnings.at(0).text, "Track 1 is cut short: its header claims 29 bytes, 4 are there.");

    MidiTrackBuilder shortNotes;
    for (std::uint32_t i = 0; i < kMaxListedWarnings + 5; ++i)
        shortNotes.note(24 * i, 24 * i + 5, 60);
    shortNotes.endOfTrack(24 * (kMaxListedWarnings + 5));
    bytes = MidiFileBytes(96, {shortNotes});
    bytes.pop_back();  // into the end-of-track event
    const MelodyAnalysis many = AnalyseMelody(MidiImage{bytes});
    ASSERT_EQ(many.warnings.size(), kMaxListedWarnings + 1);
    EXPECT_EQ(many.warnings.front().kind, Kind::TrackCutShort);
    EXPECT_EQ(many.warnings.back().text, "... and 6 more warnings.");

    // A file that ends where its track does gives no such warning.
    EXPECT_EQ(KindsOf(AnalyseMelody(Image({worked}))), std::vector<Kind>{Kind::LengthShortened});
}

// A chord's warning names up to 16 of its notes, so that a chord of a
// crafted file's many notes is still one readable line.
TEST(MelodyAnalysis, AChordWarningNamesItsFirstNotesAndCountsTheRest)
{
    auto chordWarning = [](std::uint32_t notes) {
        MidiTrackBuilder track;
        for (std::uint32_t i = 0; i < notes; ++i)
            track.noteOn(0, static_cast<std::uint8_t>(60 + i % 30));
        track.noteOff(96, 60).endOfTrack(96);
        const MelodyAnalysis analysis = AnalyseMelody(Image({track}));
        EXPECT_EQ(analysis.warnings.at(0).kind, Kind::ChordReduced);
        return analysis.warnings.at(0).text;
    };
    EXPECT_EQ(chordWarning(16),
              "Chord at tick 0 (C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4 C5 C#5 D5 D#5): only D#5 sounds.");
    EXPECT_EQ(chordWarning(17),
              "Chord at tick 0 (C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4 C5 C#5 D5 D#5 ... and "
              "1 more note): only E5 sounds.");
    EXPECT_EQ(chordWarning(100000),
              "Chord at tick 0 (C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4 C5 C#5 D5 D#5 ... "
              "and 99984 more notes): only A4 sounds.");
}

TEST(MelodyAnalysis, ChordRulesNameTheNoteThatSounds)
{
    MidiTrackBuilder chord;  // C4, G4, E4 in that order
    chord.noteOn(0, 60).noteOn(0, 67).noteOn(0, 64).noteOff(96, 60).noteOff(96, 64).noteOff(96, 67).endOfTrack(96);
    struct Case {
        ChordRule rule;
        const char* warning;
        int noteIndex;
    };
    for (const Case& c : {Case{ChordRule::Last, "Chord at tick 0 (C4 G4 E4): only E4 sounds.", 5},
                          Case{ChordRule::Highest, "Chord at tick 0 (C4 E4 G4): only G4 sounds.", 8},
                          Case{ChordRule::Lowest, "Chord at tick 0 (G4 E4 C4): only C4 sounds.", 1}}) {
        const MelodyAnalysis analysis = AnalyseMelody(Image({chord}), 0, {.chords = c.rule});
        ASSERT_EQ(analysis.warnings.size(), 1u);
        EXPECT_EQ(analysis.warnings[0].text, c.warning);
        EXPECT_EQ(EntriesOf(analysis), (std::vector<std::pair<int, int>>{{4, c.noteIndex}}));
        EXPECT_EQ(analysis.keyUse.notes(), 3u) << "every note of the chord counts";
    }
}

// The warnings name the keys the table plays.
TEST(MelodyAnalysis, TransposedNotesAreTheOnesWarnedAbout)
{
    MidiTrackBuilder low;
    low.note(0, 24, 48).note(24, 48, 36).endOfTrack(48);
    const MelodyAnalysis analysis = AnalyseMelody(Image({low}), 0, {.transpose = 12});
    ASSERT_EQ(analysis.warnings.size(), 1u);
    EXPECT_EQ(analysis.warnings[0].text, "Key 48 (C3) is outside keys 60-89 (C4-F6): folded to 60 (C4), 1 note.");
    EXPECT_EQ(analysis.transpose, 12);
}

struct FitCase {
    const char* name;
    std::vector<std::pair<std::uint8_t, int>> notes;  // key and units, one after the other
    int transpose;
    std::uint64_t foldedThen;
};

TEST(MelodyAnalysis, FitChoosesTheShiftWithTheMostNoteTimeInside)
{
    const std::vector<FitCase> cases = {
        {"an octave low", {{48, 4}, {52, 2}, {55, 2}, {60, 4}}, 12, 0},
        {"two octaves high, all inside two ways: the smaller", {{96, 4}, {102, 4}}, -24, 0},
        {"all inside already", {{60, 1}, {89, 1}}, 0, 0},
        {"29 keys wide: octaves, then semitones", {{55, 4}, {70, 4}, {84, 1}}, 5, 0},
        {"more time above than below", {{40, 1}, {95, 8}}, -12, 1},
        {"as much either way: the lower", {{48, 4}, {101, 4}}, -12, 1},
        {"no notes", {}, 0, 0},
    };
    for (const FitCase& c : cases) {
        MidiTrackBuilder track;
        std::uint32_t tick = 0;
        for (const auto& [key, units] : c.notes) {
            track.note(tick, tick + 24 * static_cast<std::uint32_t>(units), key);
            tick += 24 * static_cast<std::uint32_t>(units);
        }
        track.endOfTrack(tick);
        const KeyUse& use = AnalyseMelody(Image({track})).keyUse;
        EXPECT_EQ(use.fittingTranspose(), c.transpose) << c.name;
        EXPECT_EQ(use.foldedNotes(c.transpose), c.foldedThen) << c.name;
        EXPECT_EQ(use.notes(), c.notes.size()) << c.name;
    }
}

TEST(MelodyAnalysis, FitLinesSayTheShiftAndWhatEachFolds)
{
    MidiTrackBuilder track;
    track.note(0, 96, 55).note(96, 192, 70).note(192, 216, 84).endOfTrack(216);
    const MelodyAnalysis analysis = AnalyseMelody(Image({track}), 0, {.transpose = 12});
    EXPECT_EQ(FitLine(analysis), "Fit: --transpose 5 (0 of 3 notes folded; 1 as converted)");
    EXPECT_EQ(FoldedByShiftLine(analysis),
              "Notes folded by transposition: -48: 3, -36: 3, -24: 2, -12: 2, 0: 1, "
              "5: 0, 12: 1, 24: 2, 36: 3, 48: 3");
}

TEST(MelodyAnalysis, ChosenTrackIsTheOneConverted)
{
    MidiTrackBuilder first, second;
    first.note(0, 24, 60).endOfTrack(24);
    second.note(0, 48, 62).endOfTrack(48);
    const MelodyAnalysis analysis = AnalyseMelody(Image({first, second}), 2);
    EXPECT_EQ(analysis.convertedTrack, 2);
    EXPECT_EQ(EntriesOf(analysis), (std::vector<std::pair<int, int>>{{2, 3}}));
    ASSERT_EQ(KindsOf(analysis), std::vector<Kind>{Kind::TrackNotConverted});
    EXPECT_NE(analysis.warnings[0].text.find("Track 1 holds 1 note "), std::string::npos);
}

TEST(MelodyAnalysis, AnImageThatCannotBeConvertedHasNothing)
{
    const MelodyAnalysis analysis = AnalyseMelody(MidiImage{{'n', 'o', 't'}});
    EXPECT_TRUE(analysis.tracks.empty());
    EXPECT_EQ(analysis.entryCount, 0u);
    EXPECT_EQ(analysis.tableBytes(), 2u);
    EXPECT_TRUE(analysis.warnings.empty());
}

TEST(MelodyAnalysis, WarningsBeyondTheListedOnesAreCounted)
{
    MidiTrackBuilder track;
    const std::uint32_t notes = kMaxListedWarnings + 50;
    for (std::uint32_t i = 0; i < notes; ++i)
        track.note(24 * i, 24 * i + 5, 60);  // each shorter than a unit
    track.endOfTrack(24 * notes);
    const MelodyAnalysis analysis = AnalyseMelody(Image({track}));
    ASSERT_EQ(analysis.warnings.size(), kMaxListedWarnings + 1);
    EXPECT_EQ(analysis.warnings.back().kind, Kind::MoreNotListed);
    EXPECT_EQ(analysis.warnings.back().text, "... and 50 more warnings.");
}

// One note of 2^27 ticks at division 4 makes 2^24 pieces: the counts cover
// them all while the entries kept stay bounded, and no preview is made.
TEST(MelodyAnalysis, AHugeTableKeepsBoundedEntries)
{
    MidiTrackBuilder track;
    track.note(0, 1u << 27, 60).endOfTrack(1u << 27);
    const MelodyAnalysis analysis = AnalyseMelody(Image({track}, 4));
    EXPECT_EQ(analysis.entryCount, 1u << 24);
    EXPECT_EQ(analysis.totalUnits, 7ull << 24);
    EXPECT_EQ(analysis.entries.size(), kMaxKeptEntries);
    EXPECT_FALSE(analysis.holdsEveryEntry());
    const auto problem = PreviewProblem(analysis);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("longer than the 3600 s a preview may last"), std::string::npos) << *problem;
}

TEST(MelodyAnalysis, NoteNamesAndTheFirmwaresFrequencies)
{
    EXPECT_EQ(NoteName(60), "C4");
    EXPECT_EQ(NoteName(78), "F#5");
    EXPECT_EQ(NoteName(0), "C-1");
    EXPECT_EQ(NoteName(200), "key 200");
    // Entry 1 of the note period table is 0xbf: 970,200 / (20 x 191) Hz.
    EXPECT_NEAR(NoteIndexFrequency(1), 253.98, 0.01);
    EXPECT_NEAR(NoteIndexFrequency(30), 1386.0, 0.01);  // entry 30 is 0x23
}

TEST(MelodyAnalysis, RoomLineSaysWhatIsFreeOrHowMuchIsMissing)
{
    MidiTrackBuilder track;
    track.note(0, 24, 60).endOfTrack(24);
    const MelodyAnalysis analysis = AnalyseMelody(Image({track}));  // 3 bytes
    EXPECT_EQ(RoomLine(analysis, ProgramRoom{2048, 606}), "Demo doorbell: 1439 of 1442 bytes free after the table");
    EXPECT_EQ(RoomLine(analysis, ProgramRoom{2048, 2047}),
              "Demo doorbell: the table does not fit, 2 bytes too large for the 1 free");
    EXPECT_EQ(RoomLine(analysis, ProgramRoom{2048, 2046}),
              "Demo doorbell: the table does not fit, 1 byte too large for the 2 free");
    EXPECT_NE(RoomLine(analysis, std::nullopt).find("not known"), std::string::npos);
}

}  // namespace

}  // namespace melotab
