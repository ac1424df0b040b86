// The melotab command line and the jobs behind it, run as a user runs them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "converter/jobs.h"
#include "tests/support/child_process.h"
#include "tools/midi_builder/midi_builder.h"

namespace melotab {

namespace fs = std::filesystem;
using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;

namespace {

const std::string kWorkedTable = "/*  */ \n0x81,0x83,0x80,0Xe5,\n0xff,0x01, \n";
const std::string kWorkedListing =
    "0 Note  On* 3c\n96 Note   3c Duiration 4\n96 Note  On* 3e\n192 Note   3e Duiration 4\n"
    "288 Pause  4\n288 Note  On* 40\n480 Note   40 Duiration 8\n";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool HoldsANewFileBeside(const fs::path& folder, const std::string& target)
{
    for (const std::string& name : Entries(folder))
        if (name.starts_with("." + target + "."))
            return true;
    return false;
}

// One note held for 2^27 ticks at division 4: a 37-byte file whose melody
// table is 2^24 pieces "0Xe1," of 5 bytes, a line feed after every tenth,
// and the 21 bytes of head and tail.
constexpr std::uint32_t kLongNoteTicks = 1u << 27;
constexpr std::uintmax_t kLongNoteTableBytes = (1u << 24) * 5 + (1u << 24) / 10 + 21;

void WriteLongNoteFile(const fs::path& path)
{
    MidiTrackBuilder melody;
    melody.note(0, kLongNoteTicks, 60).endOfTrack(kLongNoteTicks);
    midi_builder::WriteBytes(path, MidiFileBytes(4, {melody}));
}

using test_support::Command;
using test_support::Outcome;

class MelotabCommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "melotab-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        home = dir / "home";
        out = dir / "out";
        fs::create_directories(home);
        fs::create_directories(out);

        MidiTrackBuilder melody;
        melody.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
        midi_builder::WriteBytes(dir / "ring.mid", MidiFileBytes(96, {melody}));
    }

    void TearDown() override { fs::remove_all(dir); }

    // melotab with `args`, HOME set to `home`, in `dir`, as `how` says
    // besides. A run that hangs is ended after two minutes.
    Command Melotab(const std::vector<std::string>& args, Command how = Command()) const
    {
        how.args = {MELOTAB_PROGRAM};
        how.args.insert(how.args.end(), args.begin(), args.end());
        how.setEnvironment.push_back("HOME=" + home.string());
        how.folder = dir;
        return how;
    }

    Outcome Run(const std::vector<std::string>& args, Command how = Command()) const
    {
        return test_support::Run(Melotab(args, std::move(how)));
    }

    fs::path dir, home, out;
};

TEST_F(MelotabCommandLine, OpenMidiWritesTableAndListingIntoTheOutDir)
{
    const Outcome result = Run({"-o", home.string(), "ring.mid"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadText(home / "midi.txt"), kWorkedTable);
    EXPECT_EQ(ReadText(home / "midi_full.txt"), kWorkedListing);
    EXPECT_FALSE(fs::exists(home / "tab_note.txt"));
}

TEST_F(MelotabCommandLine, EachJobWritesOnlyItsFilesIntoTheOutDir)
{
    EXPECT_EQ(Run({"--table-only", "-o", out.string(), "ring.mid"}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), kWorkedTable);
    EXPECT_FALSE(fs::exists(out / "midi_full.txt"));

    EXPECT_EQ(Run({"--out-dir", out.string(), "--notes"}).exitStatus, 0);
    EXPECT_EQ(fs::file_size(out / "tab_note.txt"), 1092u);
    EXPECT_FALSE(fs::exists(out / "midi_full.txt"));

    fs::remove_all(out);
    fs::create_directory(out);
    EXPECT_EQ(Run({"ring.mid", "--notes", "--out-dir=" + out.string()}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), kWorkedTable);
    EXPECT_EQ(ReadText(out / "midi_full.txt"), kWorkedListing);
    EXPECT_EQ(fs::file_size(out / "tab_note.txt"), 1092u);
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(MelotabCommandLine, TrackChoosesTheTrackToWalk)
{
    MidiTrackBuilder first, second;
    first.note(0, 24, 60).endOfTrack(24);
    second.note(0, 48, 62).endOfTrack(48);
    midi_builder::WriteBytes(dir / "two.mid", MidiFileBytes(96, {first, second}));
    ASSERT_EQ(Run({"--track", "2", "-o", out.string(), "two.mid"}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), "/*  */ \n0x43,\n0xff,0x01, \n");
    ASSERT_EQ(Run({"-o", out.string(), "two.mid"}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), "/*  */ \n0x21,\n0xff,0x01, \n");
}

struct TableCase {
    const char* what;
    std::vector<std::string> args;  // before the file
    const char* file;
    std::string entries;  // midi.txt between its header and its trailer
};

// Each option that shapes the table, on a fixture that shows what it does.
TEST_F(MelotabCommandLine, EachTableOptionOnItsFixture)
{
    MidiTrackBuilder low;  // G3 A3 B3 C4 D4, a quarter each: below C4 the table folds them up
    std::uint32_t tick = 0;
    for (const std::uint8_t key : {55, 57, 59, 60, 62}) {
        low.note(tick, tick + 96, key);
        tick += 96;
    }
    low.endOfTrack(tick);
    midi_builder::WriteBytes(dir / "low.mid", MidiFileBytes(96, {low}));
    MidiTrackBuilder bass, tune;  // the melody in the second track
    bass.note(0, 96, 48).endOfTrack(96);
    tune.note(0, 48, 72).endOfTrack(48);
    midi_builder::WriteBytes(dir / "second.mid", MidiFileBytes(96, {bass, tune}));
    MidiTrackBuilder chord;  // C4 G4 E4 together
    chord.noteOn(0, 60).noteOn(0, 67).noteOn(0, 64).noteOff(96, 60).noteOff(96, 64).noteOff(96, 67).endOfTrack(96);
    midi_builder::WriteBytes(dir / "chord.mid", MidiFileBytes(96, {chord}));
    fs::copy_file(RING_TONE_FIXTURES "/happy_birthday.rtttl", dir / "birthday.rtttl");

    const std::vector<TableCase> cases = {
        {"transpose up an octave", {"--transpose", "12"}, "ring.mid", "0x8d,0x8f,0x80,0Xf1,"},
        {"transpose down, as typed", {"--transpose=-2"}, "ring.mid", "0x8b,0x81,0x80,0Xe3,"},
        {"an octave low as it stands", {}, "low.mid", "0x88,0x8a,0x8c,0x81,0x83,"},
        {"an octave low, fitted", {"--fit"}, "low.mid", "0x88,0x8a,0x8c,0x8d,0x8f,"},
        {"the first track with notes", {}, "second.mid", "0x81,"},
        {"the second track", {"--track", "2"}, "second.mid", "0x4d,"},
        {"a chord, last", {"--chords", "last"}, "chord.mid", "0x85,"},
        {"a chord, highest", {"--chords", "highest"}, "chord.mid", "0x88,"},
        {"a chord, lowest", {"--chords=lowest"}, "chord.mid", "0x81,"},
        {"a ring tone fitted: G6 no longer folds",
         {"--fit", "--table-only"},
         "birthday.rtttl",
         "0x68,0x28,0x8a,0x88,0x8d,0Xec,0x68,0x28,0x8a,0x88,\n0x8f,0Xed,0x68,0x28,0x94,0x91,0x8d,0x8c,0x8a,0x72,"
         "\n0x32,0x91,0x8d,0x8f,0Xed,"},
    };
    for (const TableCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out.string(), c.file});
        const Outcome result = Run(args);
        ASSERT_EQ(result.exitStatus, 0) << c.what << ": " << result.err;
        EXPECT_EQ(ReadText(out / "midi.txt"), "/*  */ \n" + c.entries + "\n0xff,0x01, \n") << c.what;
    }
    // The listing keeps the file's keys.
    ASSERT_EQ(Run({"--transpose", "12", "-o", out.string(), "ring.mid"}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi_full.txt"), kWorkedListing);
}

// A ring tone goes wherever a MIDI file does.
TEST_F(MelotabCommandLine, ARingToneIsConvertedDescribedAndPreviewed)
{
    WriteText(dir / "bell.txt", "Bell:d=4,o=4,b=125:c,d,8p.,2e\n");
    ASSERT_EQ(Run({"-o", out.string(), "bell.txt"}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), "/*  */ \n0x81,0x83,0x60,0Xe5,\n0xff,0x01, \n");
    EXPECT_EQ(ReadText(out / "midi_full.txt"),
              "0 Note  On* 3c\n96 Note   3c Duiration 4\n96 Note  On* 3e\n192 Note   3e Duiration 4\n"
              "264 Pause  3\n264 Note  On* 40\n456 Note   40 Duiration 8\n");

    const Outcome info = Run({"--info", "bell.txt"});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("Track 1: 3 notes, converted\nMelody table: 6 bytes"), std::string::npos) << info.out;

    const Outcome preview = Run({"--preview", (dir / "bell.wav").string(), "bell.txt"});
    ASSERT_EQ(preview.exitStatus, 0) << preview.err;
    EXPECT_EQ(fs::file_size(dir / "bell.wav"), 44u + 99225u);  // 18 units of 5,512.5 samples
}

// The worked example as a sequencer writes it: a conductor track first, then
// the notes with running status, ended by velocity-0 note-ons.
TEST_F(MelotabCommandLine, SequencerStyleFileGivesTheSameTables)
{
    MidiTrackBuilder conductor;
    conductor.meta(0, 0x51, {0x07, 0xA1, 0x20}).meta(0, 0x58, {4, 2, 24, 8}).endOfTrack(0);
    MidiTrackBuilder melody;
    melody.meta(0, 0x03, {'R', 'i', 'n', 'g'})
        .raw({0x00, 0x90, 60, 80, 0x60, 60, 0, 0x00, 62, 80, 0x60, 62, 0, 0x60, 64, 80, 0x81, 0x40, 64, 0})
        .raw({0x00, 0xFF, 0x2F, 0x00});
    midi_builder::WriteBytes(dir / "sequencer.mid", MidiFileBytes(96, {conductor, melody}));
    ASSERT_EQ(Run({"-o", out.string(), "sequencer.mid"}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), kWorkedTable);
    EXPECT_EQ(ReadText(out / "midi_full.txt"), kWorkedListing);
}

TEST_F(MelotabCommandLine, HelpAndVersion)
{
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: melotab"), std::string::npos);
    EXPECT_NE(help.out.find("With FILE.mid alone, opens the dialog"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("With any option, works on the command line"), std::string::npos) << help.out;
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "melotab 1.0.0.1\n");
}

struct FailingRun {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;  // part of the one line on standard error
};

// Every refusal leaves the outputs that were there before untouched.
TEST_F(MelotabCommandLine, ErrorsExitNonZeroWithOneLineAndTouchNoOutput)
{
    MidiTrackBuilder melody;
    melody.note(0, 4, 60).endOfTrack(4);
    midi_builder::WriteBytes(dir / "coarse.mid", MidiFileBytes(3, {melody}));
    WriteText(dir / "notes.txt", "not a MIDI file at all");
    midi_builder::WriteBytes(dir / "empty.mid", MidiFileBytes(96, {}));
    fs::create_directory(dir / "folder.mid");
    ASSERT_EQ(mkfifo((dir / "pipe.mid").c_str(), 0644), 0);  // no writer will ever open it
    fs::create_symlink("/dev/zero", dir / "zero.mid");
    midi_builder::WriteBytes(dir / "huge.mid", MidiFileBytes(96, {melody}));
    fs::resize_file(dir / "huge.mid", (16u << 20) + 1);
    WriteText(dir / "bad.rtttl", "x:d=4:c9,d");
    MidiTrackBuilder conductor;
    conductor.meta(0, 0x51, {0x07, 0xA1, 0x20}).endOfTrack(0);
    midi_builder::WriteBytes(dir / "conductor.mid", MidiFileBytes(96, {conductor, melody}));
    for (const char* name : {"midi.txt", "midi_full.txt", "tab_note.txt"})
        WriteText(home / name, "kept");

    const std::vector<FailingRun> runs = {
        {"missing file", {"--notes", "gone.mid"}, 1, "Cannot open \"gone.mid\": no such file or directory."},
        {"a directory", {"--notes", "folder.mid"}, 1, "\"folder.mid\": it is a directory"},
        {"endless device",
         {"--notes", "/dev/urandom"},
         1,
         "\"/dev/urandom\": it is a character device, not a regular file."},
        {"FIFO without writer",
         {"--notes", "pipe.mid"},
         1,
         "Cannot read \"pipe.mid\": it is a FIFO, not a regular file."},
        {"symlink to a device", {"--notes", "zero.mid"}, 1, "\"zero.mid\": it is a character device"},
        {"too large",
         {"--notes", "huge.mid"},
         1,
         "Cannot read \"huge.mid\": it is too large for a MIDI file (16777217 bytes; at most 16777216)."},
        {"read error", {"--notes", "/proc/self/mem"}, 1, "Cannot read \"/proc/self/mem\": input/output error."},
        {"not MIDI", {"--notes", "notes.txt"}, 1, "\"notes.txt\": it is not a MIDI file"},
        {"no track", {"--notes", "empty.mid"}, 1, "\"empty.mid\": it is not a MIDI file (it holds no track)"},
        {"division 3", {"--notes", "coarse.mid"}, 1, "division of 3 ticks per quarter note is below 4"},
        {"no such track", {"--notes", "--track", "2", "ring.mid"}, 1, "it has no track 2 (it holds 1 track)"},
        {"output dir missing", {"-o", "nowhere", "ring.mid"}, 1, "Cannot create \"nowhere/midi.txt\""},
        {"unknown option", {"--tabel-only", "ring.mid"}, 2, "Unknown option \"--tabel-only\""},
        {"bad track number", {"--track", "0", "ring.mid"}, 2, "--track needs a track number from 1"},
        {"track without value", {"ring.mid", "--track"}, 2, "--track needs a value"},
        {"out dir without value", {"ring.mid", "-o"}, 2, "-o needs a value"},
        {"two files", {"ring.mid", "ring.mid"}, 2, "Only one MIDI file"},
        {"three files", {"ring.mid", "ring.mid", "ring.mid"}, 2, "Only one MIDI file"},
        {"unknown short option", {"ring.mid", "-x"}, 2, "Unknown option \"-x\""},
        {"flag with a value", {"--notes=yes", "ring.mid"}, 2, "Unknown option \"--notes=yes\""},
        {"joined option without value", {"ring.mid", "--out-dir="}, 2, "--out-dir needs a value"},
        {"long out dir without value", {"ring.mid", "--out-dir"}, 2, "--out-dir needs a value"},
        {"table only without file", {"--table-only"}, 2, "need a MIDI file"},
        {"info without file", {"--info"}, 2, "need a MIDI file"},
        {"preview without value", {"ring.mid", "--preview"}, 2, "--preview needs a value"},
        {"table only with info", {"--table-only", "--info", "ring.mid"}, 2, "--table-only writes a table"},
        {"preview folder missing",
         {"--preview", "nowhere/ring.wav", "ring.mid"},
         1,
         "Cannot create \"nowhere/ring.wav\""},
        {"nothing to do", {"-o", "out"}, 2, "Give a MIDI file, --notes, or both."},
        {"transpose too far",
         {"--transpose", "49", "ring.mid"},
         2,
         "--transpose needs a number of semitones from -48 to 48, not \"49\"."},
        {"transpose not a number", {"--transpose=up", "ring.mid"}, 2, "--transpose needs a number of semitones"},
        {"unknown chord rule",
         {"--chords", "top", "ring.mid"},
         2,
         "--chords needs highest, lowest or last, not \"top\"."},
        {"fit and transpose", {"--fit", "--transpose", "2", "ring.mid"}, 2, "give --fit or --transpose, not both"},
        {"fit without file", {"--fit", "--notes"}, 2, "--transpose, --fit and --chords need a MIDI file."},
        {"malformed ring tone",
         {"--notes", "bad.rtttl"},
         1,
         "Cannot convert \"bad.rtttl\": at column 8, expected an octave from 4 to 7, not \"9\"."},
        {"track without notes",
         {"--notes", "--track", "1", "conductor.mid"},
         1,
         "Cannot convert \"conductor.mid\": its track 1 holds no notes (only track 2 holds notes)."},
    };
    for (const FailingRun& run : runs) {
        const Outcome result = Run(run.args);
        EXPECT_EQ(result.exitStatus, run.status) << run.what;
        EXPECT_EQ(result.err.rfind("melotab: ", 0), 0u) << run.what << ": " << result.err;
        EXPECT_NE(result.err.find(run.message), std::string::npos) << run.what << ": " << result.err;
        if (run.status == 1) {
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << run.what << ": " << result.err;
        }
        for (const char* name : {"midi.txt", "midi_full.txt", "tab_note.txt"})
            EXPECT_EQ(ReadText(home / name), "kept") << run.what << " changed " << name;
    }
}

// Everything but the room, which depends on whether the build measured it.
TEST_F(MelotabCommandLine, InfoPrintsTheTableInWordsAndWritesNothing)
{
    MidiTrackBuilder conductor, melody;
    conductor.meta(0, 0x51, {0x07, 0xA1, 0x20}).endOfTrack(0);
    melody.note(0, 96, 60).note(96, 192, 48).noteOn(288, 64).noteOn(288, 67).noteOff(480, 67).endOfTrack(480);
    midi_builder::WriteBytes(dir / "info.mid", MidiFileBytes(96, {conductor, melody}));
    const Outcome result = Run({"--info", "info.mid"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");

    std::istringstream lines(result.out);
    std::string line, withoutRoom;
    int roomLines = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("Demo doorbell: ") || line.starts_with("  The demo doorbell's code"))
            ++roomLines;
        else
            withoutRoom += line + "\n";
    }
    EXPECT_GE(roomLines, 1) << result.out;
    EXPECT_EQ(withoutRoom,
              "Division: 96 ticks per quarter note, a unit of 24 ticks\n"
              "Track 1: 0 notes\n"
              "Track 2: 4 notes, converted\n"
              "Melody table: 6 bytes (4 entries and the end mark), 2.375 s\n"
              "Notes: C4 (254.0 Hz) to G4 (382.0 Hz)\n"
              "Fit: --transpose 12 (0 of 4 notes folded; 1 as converted)\n"
              "  Notes folded by transposition: -48: 4, -36: 4, -24: 4, -12: 4, 0: 1, 12: 0, 24: 1, 36: 3, 48: 4\n"
              "Warnings:\n"
              "  Key 48 (C3) is outside keys 60-89 (C4-F6): folded to 60 (C4), 1 note.\n"
              "  Chord at tick 288 (E4 G4): only G4 sounds.\n"
              "  G4 at tick 288: 8 units in the file, 7 in the table (each 8 units play as 7).\n");
    EXPECT_TRUE(fs::is_empty(home));
}

// A file cut off part way is still converted up to the cut, but says so.
TEST_F(MelotabCommandLine, AFileCutShortIsConvertedWithAWarning)
{
    WriteText(dir / "cut.mid", ReadText(dir / "ring.mid").substr(0, 40));  // two notes and 2 bytes of the third
    const Outcome info = Run({"--info", "cut.mid"});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("Warnings:\n  Track 1 is cut short: its header claims 29 bytes, 18 are there.\n"),
              std::string::npos)
        << info.out;

    ASSERT_EQ(Run({"-o", out.string(), "cut.mid"}).exitStatus, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), "/*  */ \n0x81,0x83,\n0xff,0x01, \n");
}

TEST_F(MelotabCommandLine, PreviewWritesOnlyTheWav)
{
    const Outcome result = Run({"--preview", (out / "ring.wav").string(), "ring.mid"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // 19 units of 5,512.5 samples behind the 44-byte header.
    EXPECT_EQ(fs::file_size(out / "ring.wav"), 44u + 104738u);
    EXPECT_EQ(Entries(out), std::vector<std::string>{"ring.wav"});
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(MelotabCommandLine, TableThatCannotBeCreatedStopsTheJob)
{
    fs::create_directory(out / "midi.txt");  // in the way of the table
    const Outcome result = Run({"-o", out.string(), "ring.mid"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("midi.txt\": it is a directory, not a regular file."), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out / "midi_full.txt"));
}

TEST_F(MelotabCommandLine, AMidiFileUpToTheSizeLimitIsRead)
{
    fs::copy_file(dir / "ring.mid", dir / "padded.mid");
    fs::resize_file(dir / "padded.mid", 16u << 20);  // nothing behind the track is read
    const Outcome result = Run({"-o", out.string(), "padded.mid"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadText(out / "midi.txt"), kWorkedTable);
}

// A write that fails part way: the file size limit makes write() fail with
// EFBIG, as a full disk makes it fail with ENOSPC.
TEST_F(MelotabCommandLine, FailedWriteKeepsThePreviousTableAndLeavesNoNewFile)
{
    WriteLongNoteFile(dir / "long.mid");
    WriteText(out / "midi.txt", "kept");
    Command limited;
    limited.fileSizeLimit = 64 * 1024;
    limited.ignoredSignals = {SIGXFSZ};
    const Outcome result = Run({"-o", out.string(), "long.mid"}, limited);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "melotab: Cannot write \"" + (out / "midi.txt").string() + "\": file too large.\n");
    EXPECT_EQ(ReadText(out / "midi.txt"), "kept");
    EXPECT_EQ(Entries(out), std::vector<std::string>{"midi.txt"});
}

TEST_F(MelotabCommandLine, NewTablesGetTheUsualPermissionsAndReplacedOnesKeepTheirs)
{
    WriteText(out / "midi.txt", "kept");
    fs::permissions(out / "midi.txt", fs::perms::owner_read | fs::perms::owner_write);
    Command masked;
    masked.umask = 027;
    ASSERT_EQ(Run({"-o", out.string(), "ring.mid"}, masked).exitStatus, 0);
    EXPECT_EQ(fs::status(out / "midi.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(out / "midi_full.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(MelotabCommandLine, SymlinkedTargetsAreFollowedAndKept)
{
    const fs::path tables = dir / "tables";
    fs::create_directory(tables);
    WriteText(tables / "melody.txt", "old");
    fs::create_symlink(tables / "melody.txt", out / "midi.txt");
    fs::create_symlink("../tables/listing.txt", out / "midi_full.txt");  // relative, and nothing there yet
    ASSERT_EQ(Run({"-o", out.string(), "ring.mid"}).exitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(out / "midi.txt"));
    EXPECT_TRUE(fs::is_symlink(out / "midi_full.txt"));
    EXPECT_EQ(ReadText(tables / "melody.txt"), kWorkedTable);
    EXPECT_EQ(ReadText(tables / "listing.txt"), kWorkedListing);
    EXPECT_EQ(Entries(tables), (std::vector<std::string>{"listing.txt", "melody.txt"}));
}

TEST_F(MelotabCommandLine, TargetsThatAreNotRegularFilesAreRefusedUntouched)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string message;
        fs::file_type typeAfter;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& target) { ASSERT_EQ(mkfifo(target.c_str(), 0644), 0); },
         "midi.txt\": it is a FIFO, not a regular file.", fs::file_type::fifo},
        {"symlink to a device", [](const fs::path& target) { fs::create_symlink("/dev/null", target); },
         "midi.txt\": it leads to \"/dev/null\", which is a character device, not a regular file.",
         fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        fs::remove_all(out);
        fs::create_directory(out);
        c.make(out / "midi.txt");
        const Outcome result = Run({"-o", out.string(), "ring.mid"});
        EXPECT_EQ(result.exitStatus, 1) << c.what;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
        EXPECT_EQ(fs::symlink_status(out / "midi.txt").type(), c.typeAfter) << c.what;
        EXPECT_EQ(Entries(out), std::vector<std::string>{"midi.txt"}) << c.what;
    }
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}

TEST_F(MelotabCommandLine, AHugeTableIsWrittenInLittleMemory)
{
    WriteLongNoteFile(dir / "long.mid");
    const Outcome result = Run({"-o", out.string(), "long.mid"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(fs::file_size(out / "midi.txt"), kLongNoteTableBytes);
    EXPECT_LT(result.peakKilobytes, 64 * 1024);
}

TEST_F(MelotabCommandLine, InterruptedJobLeavesNoNewFile)
{
    WriteLongNoteFile(dir / "long.mid");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        WriteText(out / "midi.txt", "kept");
        test_support::Child melotab(Melotab({"-o", out.string(), "long.mid"}));
        ASSERT_TRUE(melotab.started()) << melotab.startError();
        while (!melotab.Ended() && !HoldsANewFileBeside(out, "midi.txt"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(melotab.Ended()) << "melotab wrote the table without a new file beside it";
        melotab.Signal(signal);
        EXPECT_EQ(melotab.Wait().signal, signal) << strsignal(signal);
        EXPECT_EQ(ReadText(out / "midi.txt"), "kept") << strsignal(signal);
        EXPECT_EQ(Entries(out), std::vector<std::string>{"midi.txt"}) << strsignal(signal);
    }
}

// A write past the file size limit raises SIGXFSZ, whose default action
// ends the program in the middle of the table.
TEST_F(MelotabCommandLine, TheFileSizeLimitLeavesNoNewFile)
{
    WriteLongNoteFile(dir / "long.mid");
    WriteText(out / "midi.txt", "kept");
    Command limited;
    limited.fileSizeLimit = 64 * 1024;
    const Outcome result = Run({"-o", out.string(), "long.mid"}, limited);
    EXPECT_EQ(result.signal, SIGXFSZ) << result.exitStatus << ": " << result.err;
    EXPECT_EQ(ReadText(out / "midi.txt"), "kept");
    EXPECT_EQ(Entries(out), std::vector<std::string>{"midi.txt"});
}

TEST(ConverterJobs, RefusedReadKeepsTheCurrentImage)
{
    MidiTrackBuilder melody;
    melody.note(0, 96, 60).endOfTrack(96);
    MidiImage image{MidiFileBytes(96, {melody})};
    const MidiImage before = image;
    EXPECT_TRUE(ReadMidiFile("/nonexistent/ring.mid", image));
    EXPECT_EQ(image.bytes, before.bytes);
}

TEST(ConverterJobs, RefusesAnImageThatWasNeverRead)
{
    const JobError error = RunExtractJob(MidiImage{}, "/nonexistent");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("not a MIDI file"), std::string::npos) << *error;
}

TEST(ConverterJobs, DefaultOutputDirIsHome)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        GTEST_SKIP() << "HOME is not set";
    EXPECT_EQ(DefaultOutputDir(), fs::path(home));
}

}  // namespace

}  // namespace melotab
