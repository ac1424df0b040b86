#include "converter/midi_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/note_recorder.h"
#include "tools/midi_builder/midi_builder.h"

namespace melotab {

using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;

namespace {

std::vector<NoteEvent> Walk(const std::vector<std::uint8_t>& bytes, int track = 0)
{
    const MidiImage image{bytes};
    NoteRecorder recorder;
    MidiWalker(image, track).walk(recorder);
    return recorder.events;
}

std::vector<std::uint8_t> OneTrack(const std::vector<std::uint8_t>& events, std::uint16_t division = 96)
{
    MidiTrackBuilder track;
    track.bytes = events;
    return MidiFileBytes(division, {track});
}

struct SkippedEvent {
    const char* name;
    std::vector<std::uint8_t> bytes;  // delta 0, then the event
};

// Each event is followed by a note-on 5 ticks later: it arrives only when the
// walk passed over exactly the event's bytes.
TEST(MidiWalker, PassesOverEveryEventKindByItsLength)
{
    const std::vector<SkippedEvent> events = {
        {"polyphonic key pressure", {0x00, 0xA3, 0x40, 0x10}},
        {"control change", {0x00, 0xB0, 0x07, 0x64}},
        {"program change", {0x00, 0xC5, 0x10}},
        {"channel pressure", {0x00, 0xD0, 0x20}},
        {"pitch bend", {0x00, 0xE0, 0x00, 0x40}},
        {"system exclusive", {0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7}},
        {"escape", {0x00, 0xF7, 0x02, 0xF8, 0xFA}},
        {"track name of 5 bytes", {0x00, 0xFF, 0x03, 0x05, 'B', 'e', 'l', 'l', '!'}},
        {"tempo", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
    };
    for (const SkippedEvent& event : events) {
        std::vector<std::uint8_t> bytes = event.bytes;
        bytes.insert(bytes.end(), {0x05, 0x90, 0x3D, 0x40, 0x00, 0xFF, 0x2F, 0x00});
        EXPECT_EQ(Walk(OneTrack(bytes)), (std::vector<NoteEvent>{{true, 5, 0x3D}})) << event.name;
    }
}

TEST(MidiWalker, ReadsDeltaTimesAsVariableLengthQuantities)
{
    const std::vector<std::pair<std::vector<std::uint8_t>, std::int32_t>> deltas = {
        {{0x00}, 0},
        {{0x7F}, 127},
        {{0x81, 0x00}, 128},
        {{0x83, 0x60}, 480},
        {{0xFF, 0x7F}, 16383},
        {{0x81, 0x80, 0x00}, 16384},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF},
    };
    for (const auto& [delta, ticks] : deltas) {
        std::vector<std::uint8_t> bytes = delta;
        bytes.insert(bytes.end(), {0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
        EXPECT_EQ(Walk(OneTrack(bytes)), (std::vector<NoteEvent>{{true, ticks, 0x3C}})) << ticks;
    }
}

TEST(MidiWalker, AddsUpTimeAndHasEveryChannelDeliverNotes)
{
    MidiTrackBuilder track;
    track.noteOn(10, 60, 100, 0).noteOff(100, 60, 15).noteOn(20000, 62, 1, 9).noteOff(20000, 62, 3).endOfTrack(20010);
    EXPECT_EQ(Walk(MidiFileBytes(96, {track})),
              (std::vector<NoteEvent>{{true, 10, 60}, {false, 100, 60}, {true, 20000, 62}, {false, 20000, 62}}));
}

TEST(MidiWalker, NoteOnWithVelocityZeroIsANoteOff)
{
    MidiTrackBuilder track;
    track.noteOn(0, 60).noteOn(24, 60, 0).noteOn(24, 64, 0, 5).endOfTrack(24);
    EXPECT_EQ(Walk(MidiFileBytes(96, {track})),
              (std::vector<NoteEvent>{{true, 0, 60}, {false, 24, 60}, {false, 24, 64}}));
}

TEST(MidiWalker, RunningStatusReusesTheLastChannelStatus)
{
    // on 60, (running) on 62, (running) 60 at velocity 0, program change,
    // (running) program change, control change, (running) note-off.
    const std::vector<std::uint8_t> events = {0x00, 0x90, 0x3C, 0x40, 0x0A, 0x3E, 0x40, 0x0A, 0x3C, 0x00,  //
                                              0x00, 0xC0, 0x05, 0x00, 0x06,                                //
                                              0x00, 0xFF, 0x01, 0x01, 'x',               // meta between
                                              0x00, 0x07,                                // still program change
                                              0x00, 0x80, 0x3E, 0x40, 0x0A, 0x40, 0x40,  //
                                              0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Walk(OneTrack(events)),
              (std::vector<NoteEvent>{
                  {true, 0, 0x3C}, {true, 10, 0x3E}, {false, 20, 0x3C}, {false, 20, 0x3E}, {false, 30, 0x40}}));
}

TEST(MidiWalker, ReadsLongMetaAndSystemExclusiveLengths)
{
    MidiTrackBuilder track;
    track.meta(0, 0x01, std::vector<std::uint8_t>(200, 0x90))
        .sysex(0, 0xF0, std::vector<std::uint8_t>(20000, 0x91))
        .noteOn(7, 60)
        .endOfTrack(7);
    EXPECT_EQ(Walk(MidiFileBytes(96, {track})), (std::vector<NoteEvent>{{true, 7, 60}}));
}

TEST(MidiWalker, StopsAtEndOfTrackAndNeverDeliversASecondTrack)
{
    MidiTrackBuilder first;
    first.note(0, 24, 60).endOfTrack(24).noteOn(30, 61);  // behind the end of track
    MidiTrackBuilder second;
    second.note(0, 24, 70).endOfTrack(24);
    EXPECT_EQ(Walk(MidiFileBytes(96, {first, second})), (std::vector<NoteEvent>{{true, 0, 60}, {false, 24, 60}}));
}

TEST(MidiWalker, TrackWithoutEndOfTrackEndsWithItsChunk)
{
    MidiTrackBuilder first;
    first.note(0, 24, 60);
    MidiTrackBuilder second;
    second.note(0, 24, 70).endOfTrack(24);
    EXPECT_EQ(Walk(MidiFileBytes(96, {first, second})), (std::vector<NoteEvent>{{true, 0, 60}, {false, 24, 60}}));
    EXPECT_EQ(Walk(MidiFileBytes(96, {first})), (std::vector<NoteEvent>{{true, 0, 60}, {false, 24, 60}}));
}

TEST(MidiWalker, FormatOneWalksTheFirstTrackWithNotesUnlessToldWhich)
{
    MidiTrackBuilder conductor;
    conductor.meta(0, 0x51, {0x07, 0xA1, 0x20}).meta(0, 0x58, {4, 2, 24, 8}).endOfTrack(0);
    MidiTrackBuilder melody;
    melody.note(0, 48, 64).endOfTrack(48);
    MidiTrackBuilder bass;
    bass.note(0, 96, 40).endOfTrack(96);
    const std::vector<std::uint8_t> file = MidiFileBytes(96, {conductor, melody, bass});

    EXPECT_EQ(Walk(file), (std::vector<NoteEvent>{{true, 0, 64}, {false, 48, 64}}));
    EXPECT_TRUE(Walk(file, 1).empty());
    EXPECT_EQ(Walk(file, 3), (std::vector<NoteEvent>{{true, 0, 40}, {false, 96, 40}}));
    EXPECT_TRUE(Walk(file, 4).empty());
    EXPECT_EQ(*MidiImageProblem(MidiImage{file}, 4), "it has no track 4 (it holds 3 tracks)");
    EXPECT_FALSE(MidiImageProblem(MidiImage{file}, 3));
}

TEST(MidiWalker, HonoursTheHeaderLengthAndSkipsForeignChunks)
{
    MidiTrackBuilder track;
    track.note(0, 24, 60).endOfTrack(24);
    std::vector<std::uint8_t> file;
    midi_builder::AppendChunk(file, "MThd", {0, 0, 0, 1, 0, 96, 0xEE, 0xEE});  // two extra header bytes
    midi_builder::AppendChunk(file, "XFIH", {0x90, 0x3D, 0x40, 0x00});
    midi_builder::AppendChunk(file, "MTrk", track.bytes);
    EXPECT_EQ(Walk(file), (std::vector<NoteEvent>{{true, 0, 60}, {false, 24, 60}}));
    EXPECT_EQ(MidiWalker(MidiImage{file}).timeUnit(), 24);

    std::vector<std::uint8_t> shortHeader = MidiFileBytes(96, {track});
    shortHeader[7] = 0;  // a header length of 0 still holds format, tracks and division
    EXPECT_EQ(Walk(shortHeader), (std::vector<NoteEvent>{{true, 0, 60}, {false, 24, 60}}));
}

TEST(MidiWalker, TimeUnitIsAQuarterOfTheDivisionAndDivisionsBelowFourAreRefused)
{
    MidiTrackBuilder track;
    track.note(0, 8, 60).endOfTrack(8);
    for (const auto& [division, unit] : std::vector<std::pair<std::uint16_t, int>>{
             {4, 1}, {7, 1}, {96, 24}, {100, 25}, {120, 30}, {480, 120}, {0xE728, 0x39CA}}) {
        EXPECT_EQ(MidiWalker(MidiImage{MidiFileBytes(division, {track})}).timeUnit(), unit) << division;
    }
    for (std::uint16_t division = 0; division < 4; ++division) {
        const MidiImage image{MidiFileBytes(division, {track})};
        ASSERT_TRUE(MidiImageProblem(image)) << division;
        EXPECT_NE(MidiImageProblem(image)->find("division of " + std::to_string(division)), std::string::npos);
        EXPECT_TRUE(Walk(image.bytes).empty());
    }
}

TEST(MidiWalker, RefusesWhatIsNotAMidiFile)
{
    MidiTrackBuilder track;
    track.note(0, 24, 60).endOfTrack(24);
    std::vector<std::uint8_t> riff = MidiFileBytes(96, {track});
    riff[0] = 'R';
    std::vector<std::uint8_t> noTrack = MidiFileBytes(96, {});
    std::vector<std::uint8_t> onlyForeign = noTrack;
    midi_builder::AppendChunk(onlyForeign, "MTrx", track.bytes);

    for (const auto& bytes :
         {riff, noTrack, onlyForeign, std::vector<std::uint8_t>{'M', 'T', 'h', 'd'}, std::vector<std::uint8_t>{}}) {
        ASSERT_TRUE(MidiImageProblem(MidiImage{bytes}));
        EXPECT_EQ(MidiImageProblem(MidiImage{bytes})->rfind("it is not a MIDI file", 0), 0u)
            << *MidiImageProblem(MidiImage{bytes});
        EXPECT_TRUE(Walk(bytes).empty());
    }
}

// Cut a file at every length: the walk never reads past the end (the
// sanitizer builds watch) and delivers the events up to the cut.
TEST(MidiWalker, TruncatedFileGivesTheEventsBeforeTheCut)
{
    MidiTrackBuilder track;
    track.meta(0, 0x03, {'b', 'e', 'l', 'l'})
        .note(0, 200, 60)
        .event(200, {0xC0, 1})
        .note(20000, 20100, 62)
        .endOfTrack(20100);
    const std::vector<std::uint8_t> whole = MidiFileBytes(96, {track});
    const std::vector<NoteEvent> all = Walk(whole);
    ASSERT_EQ(all.size(), 4u);

    for (std::size_t size = 0; size < whole.size(); ++size) {
        // Kept on the heap at its exact size, so reading past it is caught.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const std::vector<NoteEvent> events = Walk(cut);
        ASSERT_LE(events.size(), all.size()) << size;
        EXPECT_TRUE(std::equal(events.begin(), events.end(), all.begin())) << size;
    }
}

}  // namespace

}  // namespace melotab
