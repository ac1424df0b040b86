#include "converter/melody_table.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/midi_builder/midi_builder.h"

namespace melotab {

using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;

namespace {

const std::string kHeader = "/*  */ \n";
const std::string kTrailer = "\n0xff,0x01, \n";

std::string MelodyTable(const MidiTrackBuilder& track, std::uint16_t division = 96, MelodyRules rules = {})
{
    std::ostringstream out;
    WriteMelodyTable(MidiImage{MidiFileBytes(division, {track})}, out, 0, rules);
    return out.str();
}

// The entries between header and trailer.
std::string Entries(const MidiTrackBuilder& track, std::uint16_t division = 96, MelodyRules rules = {})
{
    const std::string table = MelodyTable(track, division, rules);
    EXPECT_EQ(table.substr(0, kHeader.size()), kHeader);
    EXPECT_EQ(table.substr(table.size() - kTrailer.size()), kTrailer);
    return table.substr(kHeader.size(), table.size() - kHeader.size() - kTrailer.size());
}

TEST(MelodyTable, WorkedExampleByteForByte)
{
    MidiTrackBuilder track;
    track.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
    EXPECT_EQ(MelodyTable(track), "/*  */ \n0x81,0x83,0x80,0Xe5,\n0xff,0x01, \n");
}

TEST(MelodyTable, NoNotesGivesHeaderAndTrailer)
{
    MidiTrackBuilder track;
    track.meta(0, 0x03, {'x'}).endOfTrack(500);
    EXPECT_EQ(MelodyTable(track), kHeader + kTrailer);
}

TEST(MelodyTable, RestBeforeTheFirstNoteCountsWholeUnits)
{
    MidiTrackBuilder late;
    late.noteOn(48, 60).endOfTrack(48);
    EXPECT_EQ(Entries(late), "0x40,");
    MidiTrackBuilder early;
    early.noteOn(20, 60).endOfTrack(20);
    EXPECT_EQ(Entries(early), "");
}

TEST(MelodyTable, BreaksTheLineAfterEveryTenthEntry)
{
    MidiTrackBuilder track;
    for (std::uint32_t n = 0; n < 21; ++n)
        track.note(24 * n, 24 * n + 24, 60);
    track.endOfTrack(24 * 21);
    const std::string ten = "0x21,0x21,0x21,0x21,0x21,0x21,0x21,0x21,0x21,0x21,\n";
    EXPECT_EQ(MelodyTable(track), kHeader + ten + ten + "0x21," + kTrailer);

    MidiTrackBuilder exactlyTen;
    for (std::uint32_t n = 0; n < 10; ++n)
        exactlyTen.note(24 * n, 24 * n + 24, 60);
    exactlyTen.endOfTrack(240);
    EXPECT_EQ(MelodyTable(exactlyTen), kHeader + ten + "\n0xff,0x01, \n");  // an empty line before the trailer
}

// The three ways a length L (units of timeUnit; division 4 makes one unit
// one tick) becomes entries, for a note of index 1 (key 60) and a rest.
struct SplitCase {
    int length;
    std::string closedByNoteOn;   // rule A
    std::string rest;             // rule B
    std::string closedByNoteOff;  // rule C
};

// The general row: L = 8q + r with q >= 2.
SplitCase LongSplit(int length)
{
    const int q = length / 8;
    const int r = length % 8;
    auto repeat = [](const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += text;
        return all;
    };
    std::ostringstream remainder;
    remainder << std::hex << r * 32 + 1 << ',';
    std::ostringstream restRemainder;
    restRemainder << std::hex << r * 32 << ',';
    return {length, repeat("0Xe1,", q - 1) + (r ? "0X" + remainder.str() : ""),
            repeat("0Xe0,", q - 1) + (r ? "0x" + restRemainder.str() : ""),
            repeat("0Xe1,", q) + (r ? "0x" + remainder.str() : "")};
}

std::vector<SplitCase> SplitCases()
{
    std::vector<SplitCase> cases = {
        {0, "", "", ""},
        {1, "0X21,", "0x20,", "0x21,"},
        {2, "0X41,", "0x40,", "0x41,"},
        {7, "0Xe1,", "0xe0,", "0xe1,"},
        {8, "", "", "0Xe1,"},
        {9, "0X21,", "0x20,", "0Xe1,0x21,"},
        {12, "0X81,", "0x80,", "0Xe1,0x81,"},
        {15, "0Xe1,", "0xe0,", "0Xe1,0xe1,"},
        {16, "0Xe1,", "0Xe0,", "0Xe1,0Xe1,"},
        {17, "0Xe1,0X21,", "0Xe0,0x20,", "0Xe1,0Xe1,0x21,"},
        {24, "0Xe1,0Xe1,", "0Xe0,0Xe0,", "0Xe1,0Xe1,0Xe1,"},
    };
    for (int length = 3; length <= 6; ++length) {
        std::ostringstream note, rest;
        note << std::hex << length * 32 + 1 << ',';
        rest << std::hex << length * 32 << ',';
        cases.push_back({length, "0X" + note.str(), "0x" + rest.str(), "0x" + note.str()});
    }
    for (int length = 18; length <= 40; ++length)
        if (length != 24)
            cases.push_back(LongSplit(length));
    return cases;
}

TEST(MelodyTable, SplitsLengthsByTheirThreeRules)
{
    for (const SplitCase& split : SplitCases()) {
        const auto length = static_cast<std::uint32_t>(split.length);
        MidiTrackBuilder cutByNoteOn;
        cutByNoteOn.noteOn(0, 60).noteOn(length, 62).endOfTrack(length);
        EXPECT_EQ(Entries(cutByNoteOn, 4), split.closedByNoteOn) << "note-on, L = " << length;

        MidiTrackBuilder restFirst;
        restFirst.noteOn(length, 60).endOfTrack(length);
        EXPECT_EQ(Entries(restFirst, 4), split.rest) << "rest, L = " << length;

        MidiTrackBuilder endedByNoteOff;
        endedByNoteOff.note(0, length, 60).endOfTrack(length);
        EXPECT_EQ(Entries(endedByNoteOff, 4), split.closedByNoteOff) << "note-off, L = " << length;
    }
}

TEST(MelodyTable, ChordKeepsOnlyTheLaterNote)
{
    MidiTrackBuilder track;
    track.noteOn(0, 60).noteOn(0, 64).noteOff(48, 64).noteOff(48, 60).noteOn(72, 67).endOfTrack(72);
    // E for 2 units by its note-off; C's note-off finds it silent; a rest of 1.
    EXPECT_EQ(Entries(track), "0x45,0x20,");
}

TEST(MelodyTable, ChordRuleChoosesTheNoteThatSounds)
{
    // C4, G4 and E4 start together, in that order; C4 lasts longest. Then
    // D4 after a rest.
    MidiTrackBuilder track;
    track.noteOn(0, 60).noteOn(0, 67).noteOn(0, 64).noteOff(48, 67).noteOff(48, 64).noteOff(72, 60);
    track.note(96, 120, 62).endOfTrack(120);
    struct Case {
        ChordRule rule;
        std::string entries;
    };
    for (const Case& c : {Case{ChordRule::Last, "0x45,0x40,0x23,"},     // E4 for 2, a rest of 2 from its release
                          Case{ChordRule::Highest, "0x48,0x40,0x23,"},  // G4 for 2
                          Case{ChordRule::Lowest, "0x61,0x20,0x23,"}})  // C4 for 3, a rest of 1
        EXPECT_EQ(Entries(track, 96, {.chords = c.rule}), c.entries) << static_cast<int>(c.rule);
    EXPECT_EQ(MelodyTable(track), MelodyTable(track, 96, {.chords = ChordRule::Last})) << "last is the default";

    // A note that starts later is no chord: every rule lets it cut the one before.
    MidiTrackBuilder melody;
    melody.noteOn(0, 64).noteOn(24, 60).noteOff(48, 60).endOfTrack(48);
    for (const ChordRule rule : {ChordRule::Last, ChordRule::Highest, ChordRule::Lowest})
        EXPECT_EQ(Entries(melody, 96, {.chords = rule}), "0X25,0x21,") << static_cast<int>(rule);
}

TEST(MelodyTable, TransposeMovesEveryNoteBeforeItsIndexIsTaken)
{
    MidiTrackBuilder worked;
    worked.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
    EXPECT_EQ(Entries(worked, 96, {.transpose = 12}), "0x8d,0x8f,0x80,0Xf1,");
    EXPECT_EQ(Entries(worked, 96, {.transpose = 29}), "0x9e,0x94,0x80,0Xf6,") << "89, then 91 and 93 folded";
    EXPECT_EQ(Entries(worked, 96, {.transpose = -12}), Entries(worked)) << "an octave down folds back up";

    // Keys that would leave 0-255 stay in it by whole octaves.
    const std::vector<std::pair<std::pair<int, int>, int>> moved = {{{60, 12}, 72}, {{60, -48}, 12},  {{5, -12}, 5},
                                                                    {{0, -48}, 0},  {{250, 12}, 250}, {{127, 48}, 175}};
    for (const auto& [given, key] : moved)
        EXPECT_EQ(TransposedKey(static_cast<std::uint8_t>(given.first), given.second), key)
            << given.first << " by " << given.second;
}

TEST(MelodyTable, NoteCutByANoteOnWritesCapitalEntriesAndNoRest)
{
    MidiTrackBuilder track;
    // The rest since the release at 24 is not written when C is cut at 120.
    track.note(0, 24, 62).noteOn(72, 60).noteOn(120, 64).noteOff(144, 64).endOfTrack(144);
    EXPECT_EQ(Entries(track), "0x23,0x40,0X41,0x25,");
}

TEST(MelodyTable, NoteOffOfASilentKeyKeepsTheLastRelease)
{
    MidiTrackBuilder track;
    track.note(0, 24, 60).noteOff(96, 62).noteOn(120, 60).endOfTrack(120);
    EXPECT_EQ(Entries(track), "0x21,0x80,");  // the rest of 4 counts from tick 24
}

TEST(MelodyTable, VelocityZeroEndsANoteLikeANoteOff)
{
    MidiTrackBuilder withNoteOffs;
    withNoteOffs.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
    MidiTrackBuilder withVelocityZero;
    withVelocityZero.noteOn(0, 60)
        .noteOn(96, 60, 0)
        .noteOn(96, 62)
        .noteOn(192, 62, 0)
        .noteOn(288, 64)
        .noteOn(480, 64, 0)
        .endOfTrack(480);
    EXPECT_EQ(MelodyTable(withVelocityZero), MelodyTable(withNoteOffs));
}

TEST(MelodyTable, NoteIndexOfEveryKey)
{
    const std::vector<std::pair<int, int>> given = {{0, 1},   {12, 1},  {48, 1},   {60, 1},   {59, 12},
                                                    {71, 12}, {64, 5},  {72, 13},  {88, 29},  {89, 30},
                                                    {90, 19}, {78, 19}, {100, 29}, {101, 18}, {127, 20}};
    for (const auto& [key, index] : given)
        EXPECT_EQ(NoteIndex(static_cast<std::uint8_t>(key)), index) << key;

    std::set<int> seen;
    for (int key = 0; key < 128; ++key) {
        const int index = NoteIndex(static_cast<std::uint8_t>(key));
        ASSERT_GE(index, 1) << key;
        ASSERT_LE(index, 30) << key;
        EXPECT_EQ((index + 59) % 12, key % 12) << "pitch class of key " << key;
        if (key >= 60 && key <= 89) {
            EXPECT_EQ(index, key - 59);
        }
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), 30u);
}

}  // namespace

}  // namespace melotab
