// The melotab command line and the jobs behind it, run as a user runs them.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jobs.h"
#include "midi_builder.h"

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

std::string ShellQuoted(const std::string& text)
{
    std::string quoted(1, '\'');
    for (const char c : text) {
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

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

    // Runs melotab with HOME set to `home`, in `dir`.
    RunResult Run(const std::vector<std::string>& args) const
    {
        std::ostringstream command;
        command << "cd " << ShellQuoted(dir.string()) << " && HOME=" << ShellQuoted(home.string()) << ' '
                << ShellQuoted(MELOTAB_PROGRAM);
        for (const std::string& arg : args)
            command << ' ' << ShellQuoted(arg);
        command << " >" << ShellQuoted((dir / "stdout").string()) << " 2>" << ShellQuoted((dir / "stderr").string());
        const int status = std::system(command.str().c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir / "stdout"), ReadText(dir / "stderr")};
    }

    fs::path dir, home, out;
};

TEST_F(MelotabCommandLine, OpenMidiWritesTableAndListingIntoHome)
{
    const RunResult result = Run({"ring.mid"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadText(home / "midi.txt"), kWorkedTable);
    EXPECT_EQ(ReadText(home / "midi_full.txt"), kWorkedListing);
    EXPECT_FALSE(fs::exists(home / "tab_note.txt"));
}

TEST_F(MelotabCommandLine, EachJobWritesOnlyItsFilesIntoTheOutDir)
{
    EXPECT_EQ(Run({"--table-only", "-o", out.string(), "ring.mid"}).status, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), kWorkedTable);
    EXPECT_FALSE(fs::exists(out / "midi_full.txt"));

    EXPECT_EQ(Run({"--out-dir", out.string(), "--notes"}).status, 0);
    EXPECT_EQ(fs::file_size(out / "tab_note.txt"), 1092u);
    EXPECT_FALSE(fs::exists(out / "midi_full.txt"));

    fs::remove_all(out);
    fs::create_directory(out);
    EXPECT_EQ(Run({"ring.mid", "--notes", "--out-dir=" + out.string()}).status, 0);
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
    ASSERT_EQ(Run({"--track", "2", "-o", out.string(), "two.mid"}).status, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), "/*  */ \n0x43,\n0xff,0x01, \n");
    ASSERT_EQ(Run({"-o", out.string(), "two.mid"}).status, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), "/*  */ \n0x21,\n0xff,0x01, \n");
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
    ASSERT_EQ(Run({"-o", out.string(), "sequencer.mid"}).status, 0);
    EXPECT_EQ(ReadText(out / "midi.txt"), kWorkedTable);
    EXPECT_EQ(ReadText(out / "midi_full.txt"), kWorkedListing);
}

TEST_F(MelotabCommandLine, HelpAndVersion)
{
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: melotab"), std::string::npos);
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "melotab 1.0\n");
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
    for (const char* name : {"midi.txt", "midi_full.txt", "tab_note.txt"})
        WriteText(home / name, "kept");

    const std::vector<FailingRun> runs = {
        {"missing file", {"--notes", "gone.mid"}, 1, "Cannot open \"gone.mid\": no such file or directory."},
        {"a directory", {"--notes", "folder.mid"}, 1, "\"folder.mid\": it is a directory"},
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
        {"table only without file", {"--table-only"}, 2, "need a MIDI file"},
        {"nothing to do", {"-o", "out"}, 2, "Give a MIDI file, --notes, or both."},
    };
    for (const FailingRun& run : runs) {
        const RunResult result = Run(run.args);
        EXPECT_EQ(result.status, run.status) << run.what;
        EXPECT_EQ(result.err.rfind("melotab: ", 0), 0u) << run.what << ": " << result.err;
        EXPECT_NE(result.err.find(run.message), std::string::npos) << run.what << ": " << result.err;
        if (run.status == 1) {
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << run.what << ": " << result.err;
        }
        for (const char* name : {"midi.txt", "midi_full.txt", "tab_note.txt"})
            EXPECT_EQ(ReadText(home / name), "kept") << run.what << " changed " << name;
    }
}

TEST_F(MelotabCommandLine, TableThatCannotBeCreatedStopsTheJob)
{
    fs::create_directory(out / "midi.txt");  // in the way of the table
    const RunResult result = Run({"-o", out.string(), "ring.mid"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("midi.txt\": is a directory."), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out / "midi_full.txt"));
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
