// Ring-tone text read into the MIDI image the table is made from: the
// grammar, its refusals, and tunes of public ring-tone collections.
#include "converter/ring_tone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converter/jobs.h"
#include "converter/melody_analysis.h"
#include "converter/midi_walker.h"
#include "tests/converter/note_recorder.h"

namespace melotab {

namespace {

// The note events of a ring tone, as the walk reads its image.
std::vector<NoteEvent> Events(std::string_view text)
{
    MidiImage image;
    const auto problem = ReadRingTone(text, image);
    EXPECT_EQ(problem, std::nullopt) << text;
    EXPECT_EQ(MidiImageProblem(image), std::nullopt) << text;
    NoteRecorder recorder;
    MidiWalker(image).walk(recorder);
    return recorder.events;
}

// A note from `start` for `ticks`.
std::vector<NoteEvent> Note(std::int32_t start, std::int32_t ticks, int key)
{
    return {{true, start, key}, {false, start + ticks, key}};
}

std::vector<NoteEvent> Notes(std::initializer_list<std::vector<NoteEvent>> notes)
{
    std::vector<NoteEvent> all;
    for (const auto& note : notes)
        all.insert(all.end(), note.begin(), note.end());
    return all;
}

struct GrammarCase {
    const char* what;
    const char* text;
    std::vector<NoteEvent> events;
};

// 96 ticks a quarter note: a sixteenth is 24, one table unit.
TEST(RingTone, GrammarCases)
{
    const std::vector<GrammarCase> cases = {
        {"the format's own example", "tune:d=4,o=5,b=125:8c6,8d6,4e6",
         Notes({Note(0, 48, 84), Note(48, 48, 86), Note(96, 96, 88)})},  // c6 is C6, key 84
        {"defaults d=4, o=6 when none are given", "t::c,8d", Notes({Note(0, 96, 84), Note(96, 48, 86)})},
        {"the defaults in any order, some left out", "t:o=4,d=8:c,e", Notes({Note(0, 48, 60), Note(48, 48, 64)})},
        {"every duration", "t:o=4:1c,2c,4c,8c,16c,32c",
         Notes({Note(0, 384, 60), Note(384, 192, 60), Note(576, 96, 60), Note(672, 48, 60), Note(720, 24, 60),
                Note(744, 12, 60)})},
        {"a dot before or after the octave", "t:d=8,o=5:c.,c.6,c6.,32c.",
         Notes({Note(0, 72, 72), Note(72, 72, 84), Note(144, 72, 84), Note(216, 18, 72)})},
        {"rests, with and without a duration", "t:d=4,o=5:c,p,8p,d,2p.", Notes({Note(0, 96, 72), Note(240, 96, 74)})},
        {"sharps, h for b, octaves 4 to 7", "t:d=16,o=4:c#,h,a#7,b7",
         Notes({Note(0, 24, 61), Note(24, 24, 71), Note(48, 24, 106), Note(72, 24, 107)})},
        {"capitals and blanks", "Tune : D=16 , O=4 , B=200 : C# , 8P , 32A ",
         Notes({Note(0, 24, 61), Note(72, 12, 69)})},
        {"a byte order mark and a line end", "\xEF\xBB\xBFt:d=4,o=5:c\r\n", Note(0, 96, 72)},
        {"a name with a comma, blanks and UTF-8", "Für, Elise 2:o=5:e", Note(0, 96, 76)},
    };
    for (const GrammarCase& c : cases)
        EXPECT_EQ(Events(c.text), c.events) << c.what;
}

TEST(RingTone, TheImageCarriesTheNameAndTheTempo)
{
    MidiImage image;
    ASSERT_EQ(ReadRingTone("Bell:d=4,o=5,b=125:c", image), std::nullopt);
    const std::string bytes(image.bytes.begin(), image.bytes.end());
    EXPECT_EQ(MidiDivision(image), kRingToneDivision);
    EXPECT_NE(bytes.find(std::string("\xFF\x03\x04"
                                     "Bell")),
              std::string::npos)
        << "the track's name";
    EXPECT_NE(bytes.find(std::string("\xFF\x51\x03\x07\x53\x00", 6)), std::string::npos) << "480,000 us a quarter";
}

struct ErrorCase {
    const char* text;
    std::string message;
};

TEST(RingTone, AMalformedLineIsRefusedWithItsColumnAndWhatWasExpected)
{
    const std::vector<ErrorCase> cases = {
        {"tune", "at column 5, expected \":\" after the tune's name, found the end of the line"},
        {"", "at column 1, expected \":\" after the tune's name, found the end of the line"},
        {"t:x=1:c", "at column 3, expected d=, o= or b=, not \"x\""},
        {"t:d4:c", "at column 4, expected \"=\" after \"d\", not \"4\""},
        {"t:d=3,o=5:c", "at column 5, expected a duration of 1, 2, 4, 8, 16 or 32, not \"3\""},
        {"t:d=1000:c", "at column 5, expected a duration of 1, 2, 4, 8, 16 or 32, not \"1\""},
        {"t:d=:c", "at column 5, expected a duration of 1, 2, 4, 8, 16 or 32, not \":\""},
        {"t:o=8:c", "at column 5, expected an octave from 4 to 7, not \"8\""},
        {"t:b=24:c", "at column 5, expected a tempo from 25 to 900 beats a minute, not \"2\""},
        {"t:b=901:c", "at column 5, expected a tempo from 25 to 900 beats a minute, not \"9\""},
        {"t:d=4;o=5:c", "at column 6, expected \",\" or \":\" after the defaults, not \";\""},
        {"t:d=4:", "at column 7, expected a note (c, d, e, f, g, a, b or h) or a rest (p), found the end of the line"},
        {"t:d=4:c,x", "at column 9, expected a note (c, d, e, f, g, a, b or h) or a rest (p), not \"x\""},
        {"t:d=4:c,,d", "at column 9, expected a note (c, d, e, f, g, a, b or h) or a rest (p), not \",\""},
        {"t:d=4:c,",
         "at column 9, expected a note (c, d, e, f, g, a, b or h) or a rest (p), found the end of the line"},
        {"t:d=4:c9", "at column 8, expected an octave from 4 to 7, not \"9\""},
        {"t:d=4:c3", "at column 8, expected an octave from 4 to 7, not \"3\""},
        {"t:d=4:64c", "at column 7, expected a duration of 1, 2, 4, 8, 16 or 32, not \"6\""},
        {"t:d=4:c d", "at column 9, expected \",\" or the end of the line, not \"d\""},
        {"t:d=4:c6..", "at column 10, expected \",\" or the end of the line, not \".\""},
        {"t:d=4:p#", "at column 8, expected \",\" or the end of the line, not \"#\""},
        {"Für:d=4:ü", "at column 9, expected a note (c, d, e, f, g, a, b or h) or a rest (p), not \"ü\""},
        {"t:d=4:c\nu:d=4:c", "it holds more than one line, and ring-tone text is one line"},
    };
    for (const ErrorCase& c : cases) {
        MidiImage image{{1, 2, 3}};
        EXPECT_EQ(ReadRingTone(c.text, image), c.message) << c.text;
        EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{1, 2, 3})) << "changed by " << c.text;
    }
}

struct FixtureCase {
    const char* file;
    int notes;
    double seconds;  // as the table plays it
    int firstKeys[4];
    int fit;
};

// Tunes as ring-tone collections trade them, written from their notes.
TEST(RingTone, TunesOfRingToneCollections)
{
    const std::vector<FixtureCase> cases = {
        {"twinkle.rtttl", 14, 7.75, {72, 72, 79, 79}, 0},    // halves of 8 units play as 7
        {"ode_to_joy.txt", 30, 15.75, {76, 76, 77, 79}, 0},  // one line, a CR LF behind it
        {"fur_elise.rtttl", 35, 6, {76, 75, 76, 75}, 0},
        {"jingle_bells.rtttl", 26, 7.875, {76, 76, 76, 76}, 0},
        {"happy_birthday.rtttl", 25, 11.625, {79, 79, 81, 79}, -12},  // its G6 is above F6
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        MidiImage image;
        ASSERT_EQ(ReadTuneFile(std::filesystem::path(RING_TONE_FIXTURES) / c.file, image), std::nullopt);
        const MelodyAnalysis analysis = AnalyseMelody(image);
        EXPECT_EQ(analysis.tracks.at(0).noteCount, c.notes);
        EXPECT_EQ(analysis.seconds(), c.seconds);
        EXPECT_EQ(analysis.keyUse.fittingTranspose(), c.fit);
        NoteRecorder recorder;
        MidiWalker(image).walk(recorder);
        std::vector<int> firstKeys;
        for (const NoteEvent& event : recorder.events)
            if (event.on && firstKeys.size() < 4)
                firstKeys.push_back(event.key);
        EXPECT_EQ(firstKeys, std::vector<int>(std::begin(c.firstKeys), std::end(c.firstKeys)));
    }
}

}  // namespace

}  // namespace melotab
