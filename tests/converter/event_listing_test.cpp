#include "converter/event_listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/midi_builder/midi_builder.h"

namespace melotab {

using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;

namespace {

std::string Listing(const MidiTrackBuilder& track, std::uint16_t division = 96)
{
    std::ostringstream out;
    WriteEventListing(MidiImage{MidiFileBytes(division, {track})}, out);
    return out.str();
}

TEST(EventListing, WorkedExampleByteForByte)
{
    MidiTrackBuilder track;
    track.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
    EXPECT_EQ(Listing(track),
              "0 Note  On* 3c\n"
              "96 Note   3c Duiration 4\n"
              "96 Note  On* 3e\n"
              "192 Note   3e Duiration 4\n"
              "288 Pause  4\n"
              "288 Note  On* 40\n"
              "480 Note   40 Duiration 8\n");
}

TEST(EventListing, PausesInHexadecimalAndDurationsInDecimal)
{
    MidiTrackBuilder track;
    track.note(0, 480, 60).noteOn(960, 62).endOfTrack(960);
    EXPECT_EQ(Listing(track), "0 Note  On* 3c\n480 Note   3c Duiration 20\n960 Pause  14\n960 Note  On* 3e\n");
}

TEST(EventListing, PauseLineNeedsAGapOfTwoTicks)
{
    for (const auto& [start, expected] :
         std::vector<std::pair<std::uint32_t, std::string>>{{0, "0 Note  On* 3c\n"},
                                                            {1, "1 Note  On* 3c\n"},
                                                            {2, "2 Pause  0\n2 Note  On* 3c\n"},
                                                            {48, "48 Pause  2\n48 Note  On* 3c\n"}}) {
        MidiTrackBuilder track;
        track.noteOn(start, 60).endOfTrack(start);
        EXPECT_EQ(Listing(track), expected) << start;
    }
}

TEST(EventListing, NoteOffWithoutNoteOnCountsFromTickZero)
{
    MidiTrackBuilder track;
    track.noteOff(480, 67).endOfTrack(480);
    EXPECT_EQ(Listing(track), "480 Note   43 Duiration 20\n");
}

TEST(EventListing, ChordAfterAReleaseRepeatsThePause)
{
    MidiTrackBuilder track;
    track.note(0, 24, 60).noteOn(72, 64).noteOn(72, 67).endOfTrack(72);
    EXPECT_EQ(Listing(track),
              "0 Note  On* 3c\n24 Note   3c Duiration 1\n"
              "72 Pause  2\n72 Note  On* 40\n72 Pause  2\n72 Note  On* 43\n");
}

TEST(EventListing, VelocityZeroGivesANoteOffLine)
{
    MidiTrackBuilder track;
    track.noteOn(0, 60).noteOn(48, 60, 0).endOfTrack(48);
    EXPECT_EQ(Listing(track), "0 Note  On* 3c\n48 Note   3c Duiration 2\n");
}

TEST(EventListing, NoNotesGiveAnEmptyListing)
{
    MidiTrackBuilder track;
    track.event(0, {0xC0, 5}).endOfTrack(96);
    EXPECT_EQ(Listing(track), "");
}

}  // namespace

}  // namespace melotab
