// melotab's command line read into options, without starting the program.
#include "converter/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melotab {

namespace {

// Reads `args` as the arguments after the program name.
Options Parse(std::vector<std::string> args)
{
    std::vector<const char*> argv{"melotab"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

// The arguments as a shell would show them, each followed by a space.
std::string Joined(const std::vector<std::string>& args)
{
    std::string joined;
    for (const std::string& arg : args)
        joined += arg + " ";
    return joined;
}

// What the options ask for, in a line a failed check can show.
std::string Described(const Options& options)
{
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (options.midiFile)
        add("file=" + *options.midiFile);
    if (options.outDir)
        add("out=" + *options.outDir);
    if (options.walk.track != 0)
        add("track=" + std::to_string(options.walk.track));
    if (options.previewFile)
        add("preview=" + *options.previewFile);
    if (options.walk.rules.transpose != 0)
        add("transpose=" + std::to_string(options.walk.rules.transpose));
    if (options.walk.rules.chords != ChordRule::Last)
        add(options.walk.rules.chords == ChordRule::Highest ? "chords=highest" : "chords=lowest");
    for (const auto& [given, name] : {std::pair{options.tableOnly, "table-only"},
                                      {options.notes, "notes"},
                                      {options.info, "info"},
                                      {options.fit, "fit"},
                                      {options.help, "help"},
                                      {options.version, "version"}})
        if (given)
            add(name);
    return text;
}

struct Reading {
    std::vector<std::string> args;
    std::string options;  // as Described() puts them
};

TEST(MelotabOptions, ReadsEveryFormOfEachOption)
{
    const std::vector<Reading> readings = {
        {{"-o", "out", "ring.mid"}, "file=ring.mid out=out"},
        {{"ring.mid", "--out-dir", "out"}, "file=ring.mid out=out"},
        {{"--out-dir=out", "ring.mid"}, "file=ring.mid out=out"},
        {{"--track", "2", "ring.mid"}, "file=ring.mid track=2"},
        {{"ring.mid", "--track=12"}, "file=ring.mid track=12"},
        {{"--preview", "ring.wav", "ring.mid"}, "file=ring.mid preview=ring.wav"},
        {{"--preview=ring.wav", "ring.mid"}, "file=ring.mid preview=ring.wav"},
        {{"--table-only", "ring.mid", "--notes"}, "file=ring.mid table-only notes"},
        {{"--info", "ring.mid"}, "file=ring.mid info"},
        {{"--transpose", "12", "ring.mid"}, "file=ring.mid transpose=12"},
        {{"--transpose=+12", "ring.mid"}, "file=ring.mid transpose=12"},
        {{"--transpose", "-48", "ring.mid"}, "file=ring.mid transpose=-48"},
        {{"ring.mid", "--transpose=48"}, "file=ring.mid transpose=48"},
        {{"--fit", "ring.rtttl"}, "file=ring.rtttl fit"},
        {{"--chords", "highest", "ring.mid"}, "file=ring.mid chords=highest"},
        {{"--chords=lowest", "ring.mid"}, "file=ring.mid chords=lowest"},
        {{"--chords", "lowest", "--chords", "last", "ring.mid"}, "file=ring.mid"},
        {{"--transpose", "0", "--chords=last", "ring.mid"}, "file=ring.mid"},
        {{"--notes"}, "notes"},
        {{"-h"}, "help"},
        {{"--version"}, "version"},
        // --help and --version stop before the options are weighed together.
        {{"--help", "--table-only", "--info"}, "table-only info help"},
        // A value is the next argument, whatever it looks like.
        {{"-o", "--notes", "ring.mid"}, "file=ring.mid out=--notes"},
        {{"--preview", "-", "ring.mid"}, "file=ring.mid preview=-"},
        // An option given again overrides what it said before.
        {{"-o", "a", "--out-dir=b", "ring.mid"}, "file=ring.mid out=b"},
        {{"--", "--out-dir="}, "file=--out-dir="},
        {{"--track", "1", "--track=3", "ring.mid"}, "file=ring.mid track=3"},
        // File names that look like something else.
        {{"--notes", "-"}, "file=- notes"},
        {{"--notes", "--", "-ring.mid"}, "file=-ring.mid notes"},
        {{"--", "--notes"}, "file=--notes"},
        {{"--notes", "[a,b]"}, "file=[a,b] notes"},
    };
    for (const Reading& reading : readings) {
        const std::string joined = Joined(reading.args);
        try {
            EXPECT_EQ(Described(Parse(reading.args)), reading.options) << joined;
        } catch (const UsageError& error) {
            ADD_FAILURE() << joined << "refused: " << error.message;
        }
    }
}

struct Refusal {
    std::vector<std::string> args;
    std::string message;
};

TEST(MelotabOptions, RefusesWithOneSentence)
{
    const std::vector<Refusal> refusals = {
        {{"--tabel-only", "ring.mid"}, "Unknown option \"--tabel-only\"."},
        {{"ring.mid", "-x"}, "Unknown option \"-x\"."},
        {{"--help", "--out-dir2=out"}, "Unknown option \"--out-dir2=out\"."},
        {{"--notes=yes", "ring.mid"}, "Unknown option \"--notes=yes\"."},
        {{"ring.mid", "-o"}, "-o needs a value."},
        {{"ring.mid", "--out-dir"}, "--out-dir needs a value."},
        {{"ring.mid", "--preview="}, "--preview needs a value."},
        // An empty value joined by "=" is none, not the next argument.
        {{"--out-dir=", "ring.mid"}, "--out-dir needs a value."},
        {{"--track=", "2", "ring.mid"}, "--track needs a value."},
        {{"ring.mid", "--track"}, "--track needs a value."},
        {{"--track", "0", "ring.mid"}, "--track needs a track number from 1, not \"0\"."},
        {{"--track", "-1", "ring.mid"}, "--track needs a track number from 1, not \"-1\"."},
        {{"--track=2x", "ring.mid"}, "--track needs a track number from 1, not \"2x\"."},
        {{"--track", "0x2", "ring.mid"}, "--track needs a track number from 1, not \"0x2\"."},
        {{"--track", " 2", "ring.mid"}, "--track needs a track number from 1, not \" 2\"."},
        {{"--track", "2147483648", "ring.mid"}, "--track needs a track number from 1, not \"2147483648\"."},
        {{"--track", "0", "--track", "2", "ring.mid"}, "--track needs a track number from 1, not \"0\"."},
        {{"--version", "--track="}, "--track needs a value."},
        {{"a.mid", "b.mid"}, "Only one MIDI file can be given, not \"a.mid\" and \"b.mid\"."},
        {{"a.mid", "b.mid", "c.mid"}, "Only one MIDI file can be given, not \"a.mid\" and \"b.mid\"."},
        {{"a.mid", "--", "-b.mid"}, "Only one MIDI file can be given, not \"a.mid\" and \"-b.mid\"."},
        {{"--table-only"}, "--table-only, --track, --info and --preview need a MIDI file."},
        {{"--track", "2", "--notes"}, "--table-only, --track, --info and --preview need a MIDI file."},
        {{"--table-only", "--preview", "ring.wav", "ring.mid"},
         "--table-only writes a table, which --info and --preview do not."},
        {{"-o", "out"}, "Give a MIDI file, --notes, or both."},
        {{"--transpose", "49", "ring.mid"}, "--transpose needs a number of semitones from -48 to 48, not \"49\"."},
        {{"--transpose=-49", "ring.mid"}, "--transpose needs a number of semitones from -48 to 48, not \"-49\"."},
        {{"--transpose", "++1", "ring.mid"}, "--transpose needs a number of semitones from -48 to 48, not \"++1\"."},
        {{"--transpose", "+", "ring.mid"}, "--transpose needs a number of semitones from -48 to 48, not \"+\"."},
        {{"--transpose", "+-3", "ring.mid"}, "--transpose needs a number of semitones from -48 to 48, not \"+-3\"."},
        {{"--transpose", "1.5", "ring.mid"}, "--transpose needs a number of semitones from -48 to 48, not \"1.5\"."},
        {{"--transpose", "99999999999", "ring.mid"},
         "--transpose needs a number of semitones from -48 to 48, not \"99999999999\"."},
        {{"--transpose=", "ring.mid"}, "--transpose needs a value."},
        {{"--chords", "top", "ring.mid"}, "--chords needs highest, lowest or last, not \"top\"."},
        {{"--chords", "Highest", "ring.mid"}, "--chords needs highest, lowest or last, not \"Highest\"."},
        {{"ring.mid", "--chords"}, "--chords needs a value."},
        {{"--fit", "--transpose", "3", "ring.mid"},
         "--fit chooses the transposition itself: give --fit or --transpose, not both."},
        {{"--fit", "--transpose=0", "ring.mid"},
         "--fit chooses the transposition itself: give --fit or --transpose, not both."},
        {{"--transpose", "0", "--notes"}, "--transpose, --fit and --chords need a MIDI file."},
        {{"--chords", "last", "--notes"}, "--transpose, --fit and --chords need a MIDI file."},
        {{"--fit=1", "ring.mid"}, "Unknown option \"--fit=1\"."},
    };
    for (const Refusal& refusal : refusals) {
        const std::string joined = Joined(refusal.args);
        try {
            ADD_FAILURE() << joined << "read as " << Described(Parse(refusal.args));
        } catch (const UsageError& error) {
            EXPECT_EQ(error.message, refusal.message) << joined;
        }
    }
}

}  // namespace

}  // namespace melotab
